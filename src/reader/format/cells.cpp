/*
 * Turns text into drawn cells and wraps runs of cells into lines. add_cells decodes one glyph at a
 * time and appends cells that point into the text or a literal, so the text must outlive them.
 * wrap_cells then gives index ranges into the cell array and copies nothing. Both charge the
 * budget, whose spend() may throw midway and leave the output partly filled.
 */
#include "reader/format/cells.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "core/width.hpp"

namespace pressby {

namespace {

using base::kUtf8Replacement;

}  // namespace

void add_cells(std::string_view text, std::uint8_t style, std::vector<Cell>& out, std::size_t& column,
               WorkBudget& budget) {
  for (std::size_t i = 0; i < text.size();) {
    budget.spend();
    const Glyph glyph = next_glyph(text, i, column, kReaderWidth);
    switch (glyph.kind) {
      case Glyph::Kind::Char:
        out.push_back(cell_of(text.substr(i, glyph.length), static_cast<std::uint8_t>(glyph.width), style));
        break;
      case Glyph::Kind::Tab:
        out.insert(out.end(), glyph.width, cell_of(kSpace, 1, style));
        break;
      case Glyph::Kind::Escape:
        // Colour sequences of the text itself pass through and take no room; any other sequence is
        // dropped.
        if (text[i + glyph.length - 1] == 'm') {
          // Width 0 keeps the sequence out of the wrap arithmetic.
          Cell cell = cell_of(text.substr(i, glyph.length), 0, style);
          cell.escape = true;
          out.push_back(cell);
        }
        break;
      case Glyph::Kind::Control:
        break;
      case Glyph::Kind::Invalid:
        out.push_back(cell_of(kUtf8Replacement, 1, style));
        break;
    }
    column += glyph.width;
    i += glyph.length;
  }
}

std::size_t cells_width(std::span<const Cell> cells) {
  std::size_t w = 0;
  for (const Cell& c : cells) w += c.width;
  return w;
}

std::uint8_t glyph_columns(std::string_view glyph) {
  std::vector<Cell> cells;
  std::size_t column = 0;
  WorkBudget unlimited;
  add_cells(glyph, 0, cells, column, unlimited);
  return static_cast<std::uint8_t>(std::min<std::size_t>(cells_width(cells), 255));
}

void wrap_cells(std::span<const Cell> cells, std::size_t avail, std::vector<Range>& lines, WorkBudget& budget) {
  lines.clear();
  const std::size_t n = cells.size();
  std::size_t i = 0;
  bool first = true;
  while (true) {
    if (!first) {
      while (i < n && is_space_cell(cells[i])) ++i;
      // Blanks at the end make no line of their own. The first pass skips this test, so empty
      // input still gives one empty line.
      if (i == n) break;
    }
    std::size_t begin = i;
    std::size_t width = 0;
    std::size_t last_space = std::string_view::npos;
    std::size_t end = n;
    while (i < n) {
      const Cell& c = cells[i];
      if (width + c.width > avail) {
        if (is_space_cell(c)) {
          end = i;
        } else if (last_space != std::string_view::npos) {
          // Goes back to the last blank: with avail 5, "ab cdef" overflows at "e", ends this line
          // after "ab" and starts the next at "c".
          end = i = last_space;
        } else {
          // Without this step i would never move and the loop would not end.
          if (i == begin) ++i;  // a character wider than the line: keep it alone
          end = i;
        }
        break;
      }
      if (is_space_cell(c) && i > begin) last_space = i;
      width += c.width;
      ++i;
    }
    if (i == n) end = n;
    while (end > begin && is_space_cell(cells[end - 1])) --end;
    lines.emplace_back(begin, end);
    budget.spend();
    first = false;
    if (i >= n) break;
  }
}

}  // namespace pressby
