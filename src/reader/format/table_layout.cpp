#include "reader/format/table_layout.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "reader/format/cells.hpp"
#include "reader/format/line_writer.hpp"
#include "reader/format/work_budget.hpp"

namespace pressby {

namespace {

// A table may take this many cells of borders and padding per byte of its text, plus a fixed
// allowance for small tables; past that it shows as plain lines.
constexpr std::size_t kTableCellsPerByte = 16;
constexpr std::size_t kTableCellsAlways = std::size_t{1} << 22;
constexpr std::string_view kVertical = "│";
constexpr std::string_view kHorizontal = "─";
constexpr std::string_view kLeftTee = "├";
constexpr std::string_view kCross = "┼";
constexpr std::string_view kRightTee = "┤";

// Appends the cells of one table cell (tabs counted from the cell's start).
void add_table_cell(const std::vector<Span>& spans, std::uint8_t style, std::vector<Cell>& out, WorkBudget& budget) {
  std::size_t column = 0;
  for (const Span& span : spans) {
    add_cells(span.text, static_cast<std::uint8_t>(style + span.marks), out, column, budget);
  }
}

// Blanks before and after a cell's text, out of `slack` columns of padding (one more after, before
// the border).
std::pair<std::size_t, std::size_t> cell_padding(const TableLayout& layout, std::size_t c, std::size_t slack,
                                                 std::size_t width) {
  std::size_t before = 0;
  if (c < layout.right.size() && layout.right[c]) {
    before = slack;
  } else if (c < layout.aligns.size() && layout.aligns[c] == Align::Center) {
    before = slack / 2;
  }
  // A run of blanks wider than a line wraps the same whatever its length: the line breaks inside
  // the run and the next one skips the rest. So no run needs more than a line and one blank.
  const std::size_t longest_run = width + 1;
  return {std::min(before, longest_run), std::min(slack - before + 1, longest_run)};
}

}  // namespace

TableLayout measure_table(std::span<const Block> blocks, std::uint8_t style, WorkBudget& budget) {
  TableLayout t;
  for (const Block& b : blocks) {
    auto cells = split_table_cells(b.text);
    t.columns = std::max(t.columns, cells.size());
    std::vector<std::vector<Span>> row;
    if (b.kind == BlockKind::TableDelimiter) {
      if (t.aligns.empty()) {
        for (std::string_view c : cells) {
          bool left_colon = !c.empty() && c.front() == ':';
          bool right_colon = !c.empty() && c.back() == ':';
          t.aligns.push_back(left_colon && right_colon ? Align::Center : Align::Left);
          t.right.push_back(right_colon && !left_colon);
        }
      }
    } else {
      for (std::string_view c : cells) {
        std::vector<Span> spans;
        append_inline_spans(c, spans);
        row.push_back(std::move(spans));
      }
    }
    t.rows.push_back(std::move(row));  // an empty row marks the delimiter line
  }
  t.content.resize(t.rows.size());
  t.widths.assign(t.columns, 0);
  std::vector<Cell> scratch;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    for (std::size_t c = 0; c < t.rows[r].size(); ++c) {
      scratch.clear();
      add_table_cell(t.rows[r][c], style, scratch, budget);
      t.content[r].push_back(cells_width(scratch));
      t.widths[c] = std::max(t.widths[c], t.content[r][c]);
    }
  }
  t.total = 1;
  for (std::size_t w : t.widths) t.total += w + 3;
  return t;
}

bool table_fits_budget(const TableLayout& t, std::span<const Block> blocks, std::size_t width) {
  std::vector<std::size_t> empty_from(t.columns + 1, 0);  // the empty cells from column c on
  for (std::size_t c = t.columns; c-- > 0;) {
    auto [before, after] = cell_padding(t, c, t.widths[c], width);
    empty_from[c] = empty_from[c + 1] + 2 + before + after;
  }
  std::size_t cost = 0;
  std::size_t source = 0;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    source += blocks[r].text.size();
    if (blocks[r].kind == BlockKind::TableDelimiter) {
      cost += t.total;
      continue;
    }
    for (std::size_t c = 0; c < t.rows[r].size(); ++c) {
      auto [before, after] = cell_padding(t, c, t.widths[c] - t.content[r][c], width);
      cost += 2 + before + after;
    }
    cost += empty_from[t.rows[r].size()] + 1;
  }
  return cost <= kTableCellsPerByte * source + kTableCellsAlways;
}

void draw_table(const TableLayout& t, std::span<const Block> blocks, std::uint8_t style, std::size_t pad,
                LineWriter& out, WorkBudget& budget) {
  const std::uint8_t border = style;
  std::vector<Cell> cells;
  std::vector<Range> ranges;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    cells.clear();
    if (blocks[r].kind == BlockKind::TableDelimiter) {
      for (std::size_t c = 0; c < t.columns; ++c) {
        cells.push_back(cell_of(c == 0 ? kLeftTee : kCross, 1, border));
        cells.insert(cells.end(), t.widths[c] + 2, cell_of(kHorizontal, 1, border));
      }
      cells.push_back(cell_of(kRightTee, 1, border));
    } else {
      for (std::size_t c = 0; c < t.columns; ++c) {
        cells.push_back(cell_of(kVertical, 1, border));
        cells.push_back(cell_of(kSpace, 1, border));
        const bool present = c < t.rows[r].size();
        auto [before, after] = cell_padding(t, c, t.widths[c] - (present ? t.content[r][c] : 0), out.width());
        cells.insert(cells.end(), before, cell_of(kSpace, 1, border));
        if (present) add_table_cell(t.rows[r][c], style, cells, budget);
        cells.insert(cells.end(), after, cell_of(kSpace, 1, border));
      }
      cells.push_back(cell_of(kVertical, 1, border));
    }
    wrap_cells(cells, out.width(), ranges, budget);
    for (auto [begin, end] : ranges) {
      out.emit({}, std::span<const Cell>(cells).subspan(begin, end - begin), pad, 0, 0);
    }
  }
}

}  // namespace pressby
