#include "reader/format.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "core/width.hpp"
#include "reader/blocks.hpp"
#include "reader/format/cells.hpp"
#include "reader/format/line_writer.hpp"
#include "reader/format/palette.hpp"
#include "reader/format/table_layout.hpp"
#include "reader/format/work_budget.hpp"
#include "reader/spans.hpp"

namespace pressby {

namespace {

// The blocks from `start` on whose kind is `a` or `b`: one code block or one table.
std::span<const Block> run_of(const std::vector<Block>& blocks, std::size_t start, BlockKind a, BlockKind b) {
  std::size_t end = start;
  while (end < blocks.size() && (blocks[end].kind == a || blocks[end].kind == b)) ++end;
  return std::span(blocks).subspan(start, end - start);
}

// Each kind of block to its lines.
class Formatter {
 public:
  Formatter(const ReaderSkin& skin, std::uint16_t width, WorkBudget& budget)
      : skin_(skin), palette_(skin), budget_(budget), out_(palette_, std::max<std::uint16_t>(width, 1), budget) {}

  FormattedText run(std::string_view text) {
    try {
      const std::vector<Block> blocks = parse_blocks(text, budget_);
      out_.reserve_lines(blocks.size());
      format_blocks(blocks);
    } catch (const WorkBudget::Exhausted&) {
      return out_.finish(true);
    }
    return out_.finish(false);
  }

 private:
  std::uint16_t width() const { return out_.width(); }

  void format_blocks(const std::vector<Block>& blocks) {
    for (std::size_t i = 0; i < blocks.size();) {
      budget_.spend();
      const Block& b = blocks[i];
      switch (b.kind) {
        case BlockKind::Blank:
          out_.blank_line();
          ++i;
          break;
        case BlockKind::Paragraph:
          prose(b.text, palette_.paragraph, {}, {}, false);
          ++i;
          break;
        case BlockKind::Header: {
          std::size_t level = std::clamp<std::size_t>(b.level, 1, 8) - 1;
          prose(b.text, palette_.headers[level], {}, {}, skin_.headers[level].align == Align::Center);
          ++i;
          break;
        }
        case BlockKind::Bullet:
          bullet(b);
          ++i;
          break;
        case BlockKind::Quote:
          quote(b);
          ++i;
          break;
        case BlockKind::Rule:
          rule();
          ++i;
          break;
        case BlockKind::CodeFence:
        case BlockKind::CodeLine: {
          auto run = run_of(blocks, i, BlockKind::CodeFence, BlockKind::CodeLine);
          code(run);
          i += run.size();
          break;
        }
        case BlockKind::TableRow:
        case BlockKind::TableDelimiter: {
          auto run = run_of(blocks, i, BlockKind::TableRow, BlockKind::TableDelimiter);
          table(run);
          i += run.size();
          break;
        }
      }
    }
  }

  void bullet(const Block& b) {
    std::vector<Cell> first(b.indent, cell_of(kSpace, 1, 0));
    first.push_back(cell_of(skin_.bullet.glyph, glyph_columns(skin_.bullet.glyph), palette_.bullet));
    first.push_back(cell_of(kSpace, 1, 0));
    std::vector<Cell> rest(cells_width(first), cell_of(kSpace, 1, 0));
    prose(b.text, palette_.paragraph, first, rest, false);
  }

  void quote(const Block& b) {
    std::vector<Cell> marks;
    for (std::size_t k = 0; k < b.level; ++k) {
      marks.push_back(cell_of(skin_.quote_mark.glyph, glyph_columns(skin_.quote_mark.glyph), palette_.quote));
      marks.push_back(cell_of(kSpace, 1, 0));
    }
    prose(b.text, palette_.paragraph, marks, marks, false);
  }

  // Every rule is the same line: drawn once, then the line is shared, so a text of rules takes no
  // more room than its line list.
  void rule() {
    if (rule_line_) {
      budget_.spend();
      out_.repeat_line(*rule_line_);
      return;
    }
    std::uint8_t w = std::max<std::uint8_t>(1, glyph_columns(skin_.horizontal_rule.glyph));
    std::vector<Cell> cells(width() / w, cell_of(skin_.horizontal_rule.glyph, w, palette_.rule));
    out_.emit({}, cells, 0, 0, 0);
    rule_line_ = out_.size() - 1;
  }

  // Wrapped prose with a prefix on the first line and another on the following ones.
  void prose(std::string_view text, std::uint8_t style, std::span<const Cell> first, std::span<const Cell> rest,
             bool centered) {
    std::size_t prefix = std::max(cells_width(first), cells_width(rest));
    // Too narrow for the marks and a double-width character: the marks give way.
    if (prefix + 2 > width()) first = rest = {};
    std::size_t avail = width() - cells_width(first);
    cells_.clear();
    spans_.clear();
    append_inline_spans(text, spans_);
    std::size_t column = 0;
    for (const Span& span : spans_) {
      add_cells(span.text, static_cast<std::uint8_t>(style + span.marks), cells_, column, budget_);
    }
    wrap_cells(cells_, avail, ranges_, budget_);
    for (std::size_t k = 0; k < ranges_.size(); ++k) {
      auto line = std::span<const Cell>(cells_).subspan(ranges_[k].first, ranges_[k].second - ranges_[k].first);
      std::size_t pad = centered ? (avail - std::min(avail, cells_width(line))) / 2 : 0;
      out_.emit(k == 0 ? first : rest, line, pad, 0, 0);
    }
  }

  // A fenced block: verbatim lines cut at the width, padded to the widest, as one block. Two passes
  // over the block (measure, then draw) so that only one source line's cells are held at a time.
  void code(std::span<const Block> blocks) {
    std::size_t widest = 0;
    for_each_code_line(blocks, [&](std::span<const Cell> line, std::size_t width) {
      (void)line;
      widest = std::max(widest, width);
    });
    widest = std::min<std::size_t>(widest, width());
    std::size_t pad = skin_.code_block.align == Align::Center ? (width() - widest) / 2 : 0;
    for_each_code_line(blocks, [&](std::span<const Cell> line, std::size_t) {
      out_.emit({}, line, pad, widest, palette_.code_block);
    });
  }

  // Calls `each(cells, columns)` for every drawn line of a code block: each source line cut at the
  // width (a character wider than the width alone on its line); a fence is one empty line.
  template <typename Each>
  void for_each_code_line(std::span<const Block> blocks, Each each) {
    for (const Block& b : blocks) {
      cells_.clear();
      std::size_t column = 0;
      if (b.kind == BlockKind::CodeLine) add_cells(b.text, palette_.code_block, cells_, column, budget_);
      for (std::size_t i = 0;;) {
        std::size_t width = 0;
        std::size_t begin = i;
        while (i < cells_.size() && (width + cells_[i].width <= this->width() || i == begin)) {
          width += cells_[i++].width;
        }
        each(std::span<const Cell>(cells_).subspan(begin, i - begin), width);
        if (i >= cells_.size()) break;
      }
    }
  }

  void table(std::span<const Block> blocks) {
    const TableLayout layout = measure_table(blocks, palette_.table, budget_);
    if (!table_fits_budget(layout, blocks, width())) {
      for (const Block& b : blocks) prose(b.text, palette_.paragraph, {}, {}, false);
      return;
    }
    std::size_t pad = skin_.table.align == Align::Center && layout.total < width() ? (width() - layout.total) / 2 : 0;
    draw_table(layout, blocks, palette_.table, pad, out_, budget_);
  }

  const ReaderSkin& skin_;
  const Palette palette_;
  WorkBudget& budget_;
  LineWriter out_;
  // Scratch reused from one line of prose to the next.
  std::vector<Span> spans_;
  std::vector<Cell> cells_;
  std::vector<Range> ranges_;
  std::optional<std::size_t> rule_line_;
};

}  // namespace

std::size_t reader_columns(std::string_view text) { return display_width(text, kReaderWidth); }

FormattedText format_markdown(std::string_view text, const ReaderSkin& skin, std::uint16_t width,
                              const std::function<bool()>& interrupt) {
  WorkBudget budget(interrupt);
  return Formatter(skin, width, budget).run(text);
}

}  // namespace pressby
