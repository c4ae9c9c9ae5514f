#include "reader/markdown.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>

#include "core/width.hpp"

namespace pressby {

namespace {

constexpr std::string_view kReset = "\x1b[0m";

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

// The blocks from `start` on whose kind is `a` or `b`: one code block or one table.
std::span<const Block> run_of(const std::vector<Block>& blocks, std::size_t start, BlockKind a, BlockKind b) {
  std::size_t end = start;
  while (end < blocks.size() && (blocks[end].kind == a || blocks[end].kind == b)) ++end;
  return std::span(blocks).subspan(start, end - start);
}

// Letters and digits of any script: a marker touching one is part of a word, not emphasis.
bool is_word_byte(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank_char(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank_char(s.back())) s.remove_suffix(1);
  return s;
}

std::size_t leading_spaces(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] == ' ') ++n;
  return n;
}

std::size_t run_length(std::string_view s, std::size_t i, char c) {
  std::size_t j = i;
  while (j < s.size() && s[j] == c) ++j;
  return j - i;
}

// The end of the control sequence (ESC [ parameters final) that starts at s[i], an ESC; just past
// the ESC when no complete sequence starts there.
std::size_t skip_escape(std::string_view s, std::size_t i) { return i + next_glyph(s, i, 0, kReaderWidth).length; }

// ---------------------------------------------------------------------------------------------
// Blocks

bool is_rule(std::string_view line) {
  line = trim(line);
  if (line.empty() || (line[0] != '-' && line[0] != '*' && line[0] != '_')) return false;
  std::size_t marks = 0;
  for (char c : line) {
    if (c == line[0]) {
      ++marks;
    } else if (!is_blank_char(c)) {
      return false;
    }
  }
  return marks >= 3;
}

// Cells of a pipe-table row: outer pipes dropped, split at pipes that are not escaped.
std::vector<std::string_view> split_cells(std::string_view row) {
  row = trim(row);
  if (!row.empty() && row.front() == '|') row.remove_prefix(1);
  if (!row.empty() && row.back() == '|' && !(row.size() >= 2 && row[row.size() - 2] == '\\')) row.remove_suffix(1);
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '|' && (i == 0 || row[i - 1] != '\\')) {
      cells.push_back(trim(row.substr(start, i - start)));
      start = i + 1;
    }
  }
  cells.push_back(trim(row.substr(start)));
  return cells;
}

bool is_delimiter_row(std::string_view line) {
  if (line.find('|') == std::string_view::npos) return false;
  for (std::string_view cell : split_cells(line)) {
    if (!cell.empty() && cell.front() == ':') cell.remove_prefix(1);
    if (!cell.empty() && cell.back() == ':') cell.remove_suffix(1);
    if (cell.empty() || cell.find_first_not_of('-') != std::string_view::npos) return false;
  }
  return true;
}

struct Fence {
  char mark = 0;
  std::size_t length = 0;
};

// An opening fence: up to three spaces, then at least three backticks or tildes.
std::optional<Fence> opening_fence(std::string_view line) {
  std::size_t indent = leading_spaces(line);
  if (indent > 3 || indent >= line.size()) return std::nullopt;
  char mark = line[indent];
  if (mark != '`' && mark != '~') return std::nullopt;
  std::size_t length = run_length(line, indent, mark);
  if (length < 3) return std::nullopt;
  if (mark == '`' && line.find('`', indent + length) != std::string_view::npos) return std::nullopt;
  return Fence{mark, length};
}

bool closes_fence(std::string_view line, const Fence& fence) {
  std::size_t indent = leading_spaces(line);
  if (indent > 3) return false;
  std::size_t length = run_length(line, indent, fence.mark);
  return length >= fence.length && trim(line.substr(indent + length)).empty();
}

std::optional<Block> header_block(std::string_view line) {
  std::size_t indent = leading_spaces(line);
  if (indent > 3) return std::nullopt;
  std::size_t level = run_length(line, indent, '#');
  if (level < 1 || level > 8) return std::nullopt;
  std::size_t after = indent + level;
  if (after < line.size() && !is_blank_char(line[after])) return std::nullopt;
  return Block{BlockKind::Header, static_cast<std::uint8_t>(level), 0, trim(line.substr(after))};
}

std::optional<Block> quote_block(std::string_view line) {
  std::size_t indent = leading_spaces(line);
  if (indent > 3 || indent >= line.size() || line[indent] != '>') return std::nullopt;
  std::size_t i = indent;
  std::uint8_t level = 0;
  while (i < line.size() && line[i] == '>' && level < 255) {
    ++level;
    ++i;
    if (i < line.size() && line[i] == ' ') ++i;
  }
  return Block{BlockKind::Quote, level, 0, line.substr(i)};
}

std::optional<Block> bullet_block(std::string_view line) {
  std::size_t indent = leading_spaces(line);
  if (indent >= line.size()) return std::nullopt;
  char mark = line[indent];
  if (mark != '-' && mark != '*' && mark != '+') return std::nullopt;
  if (indent + 1 < line.size() && !is_blank_char(line[indent + 1])) return std::nullopt;
  std::size_t start = std::min(line.size(), indent + 2);
  return Block{BlockKind::Bullet, 0, indent, line.substr(start)};
}

// ---------------------------------------------------------------------------------------------
// Inline spans

bool can_open(std::string_view s, std::size_t i, std::size_t length) {
  return i + length < s.size() && !is_blank_char(s[i + length]) && (i == 0 || !is_word_byte(s[i - 1]));
}

// The backtick runs of one line, ordered by length and then by place, so that finding the end of a
// code span never rescans the line.
class BacktickRuns {
 public:
  explicit BacktickRuns(std::string_view line) : base_(line.data()) {
    for (std::size_t i = line.find('`'); i != std::string_view::npos; i = line.find('`', i)) {
      std::size_t k = run_length(line, i, '`');
      runs_.push_back({k, i});
      i += k;
    }
    std::sort(runs_.begin(), runs_.end());
  }

  // Where, in `s` (a part of the line), the first run of exactly `length` backticks that starts at
  // or after `from` begins; npos when none does before the end of `s`. `from` never lies inside a run.
  std::size_t find(std::string_view s, std::size_t from, std::size_t length) const {
    const auto offset = static_cast<std::size_t>(s.data() - base_);
    auto it = std::lower_bound(runs_.begin(), runs_.end(), std::pair{length, offset + from});
    if (it == runs_.end() || it->first != length || it->second + length > offset + s.size()) {
      return std::string_view::npos;
    }
    return it->second - offset;
  }

 private:
  const char* base_;
  std::vector<std::pair<std::size_t, std::size_t>> runs_;  // length, start
};

// The closing marker for an opener ending at `from`: a run of exactly `length` marks, after a non-blank
// and not followed by a letter or digit; code spans in between are skipped.
std::size_t find_closer(std::string_view s, std::size_t from, char mark, std::size_t length,
                        const BacktickRuns& ticks) {
  for (std::size_t j = from; j < s.size();) {
    char c = s[j];
    if (c == '\x1b') {
      j = skip_escape(s, j);
    } else if (c == '`') {
      std::size_t k = run_length(s, j, '`');
      std::size_t close = ticks.find(s, j + k, k);
      j = close == std::string_view::npos ? j + k : close + k;
    } else if (c == mark) {
      std::size_t k = run_length(s, j, mark);
      if (k == length && j > from && !is_blank_char(s[j - 1]) && (j + k == s.size() || !is_word_byte(s[j + k]))) {
        return j;
      }
      j += k;
    } else {
      ++j;
    }
  }
  return std::string_view::npos;
}

// Emphasis nests at most once per kind (an inner span cannot hold a closer of its outer kind), so
// this depth is never reached; it only bounds the stack whatever the text.
constexpr int kMaxSpanDepth = 16;

void parse_spans(std::string_view s, std::uint8_t flags, const BacktickRuns& ticks, std::vector<Span>& out,
                 int depth = 0) {
  std::size_t start = 0;
  auto flush = [&](std::size_t end) {
    if (end > start) out.push_back({s.substr(start, end - start), flags});
  };
  // Kinds of marker (~~, *, **) whose closer search already reached the end of `s`: every later
  // search for that kind walks the same tail and fails too, so it is not repeated.
  bool unclosed[3] = {false, false, false};
  for (std::size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '\x1b') {
      i = skip_escape(s, i);
      continue;
    }
    if (c == '`') {
      std::size_t k = run_length(s, i, '`');
      std::size_t close = ticks.find(s, i + k, k);
      if (close == std::string_view::npos) {
        i += k;
        continue;
      }
      flush(i);
      out.push_back({s.substr(i + k, close - i - k), static_cast<std::uint8_t>(flags | kCode)});
      i = start = close + k;
      continue;
    }
    if (c == '*' || c == '~') {
      std::size_t k = run_length(s, i, c);
      std::uint8_t flag = 0;
      int kind = 0;
      if (c == '~' && k == 2) {
        flag = kStruck;
        kind = 0;
      } else if (c == '*' && k == 1) {
        flag = kItalic;
        kind = 1;
      } else if (c == '*' && k == 2) {
        flag = kBold;
        kind = 2;
      }
      if (flag != 0 && !unclosed[kind] && depth < kMaxSpanDepth && can_open(s, i, k)) {
        std::size_t close = find_closer(s, i + k, c, k, ticks);
        if (close != std::string_view::npos) {
          flush(i);
          parse_spans(s.substr(i + k, close - i - k), static_cast<std::uint8_t>(flags | flag), ticks, out, depth + 1);
          i = start = close + k;
          continue;
        }
        unclosed[kind] = true;
      }
      i += k;
      continue;
    }
    ++i;
  }
  flush(s.size());
}

// The spans of one line or table cell.
void parse_line_spans(std::string_view s, std::vector<Span>& out) { parse_spans(s, 0, BacktickRuns(s), out); }

// The blocks of parse_blocks; `each_line` is called once per source line.
std::vector<Block> split_blocks(std::string_view text, const std::function<void()>& each_line);

// ---------------------------------------------------------------------------------------------
// Formatting

// One drawn character: bytes that live in the source text, the skin or a literal.
struct Cell {
  const char* bytes;
  std::uint32_t length;
  std::uint8_t width;
  std::uint8_t style;   // index into the formatter's SGR table
  bool escape = false;  // an escape sequence of the text itself
};

constexpr std::string_view kSpace = " ";
// A table may take this many cells of borders and padding per byte of its text, plus a fixed
// allowance for small tables; past that it shows as plain lines.
constexpr std::size_t kTableCellsPerByte = 16;
constexpr std::size_t kTableCellsAlways = std::size_t{1} << 22;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kVertical = "│";
constexpr std::string_view kHorizontal = "─";
constexpr std::string_view kLeftTee = "├";
constexpr std::string_view kCross = "┼";
constexpr std::string_view kRightTee = "┤";

Cell cell_of(std::string_view glyph, std::uint8_t width, std::uint8_t style) {
  return {glyph.data(), static_cast<std::uint32_t>(glyph.size()), width, style};
}

// Appends the cells of `text`; tabs become spaces up to the next multiple of four columns, other
// controls take no room and are dropped, invalid UTF-8 shows as U+FFFD. `check`, when given, is
// called after every slice of a long text.
void add_cells(std::string_view text, std::uint8_t style, std::vector<Cell>& out, std::size_t& column,
               const std::function<void()>* check = nullptr) {
  constexpr std::size_t kSlice = std::size_t{1} << 16;
  std::size_t steps = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (check != nullptr && ++steps % kSlice == 0) (*check)();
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
          Cell cell = cell_of(text.substr(i, glyph.length), 0, style);
          cell.escape = true;
          out.push_back(cell);
        }
        break;
      case Glyph::Kind::Control:
        break;
      case Glyph::Kind::Invalid:
        out.push_back(cell_of(kReplacement, 1, style));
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

bool is_space_cell(const Cell& c) { return c.length == 1 && c.bytes[0] == ' '; }

using Range = std::pair<std::size_t, std::size_t>;

// Greedy word wrap of cells into lines no wider than `avail`: breaks at spaces, which are dropped
// at the break; a word longer than a line is cut. Leading blanks of the first line are kept. `check`,
// when given, is called every few hundred lines.
void wrap_cells(std::span<const Cell> cells, std::size_t avail, std::vector<Range>& lines,
                const std::function<void()>* check = nullptr) {
  lines.clear();
  const std::size_t n = cells.size();
  std::size_t i = 0;
  bool first = true;
  while (true) {
    if (!first) {
      while (i < n && is_space_cell(cells[i])) ++i;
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
          end = i = last_space;
        } else {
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
    if (check != nullptr && lines.size() % 512 == 0) (*check)();
    first = false;
    if (i >= n) break;
  }
}

class Formatter {
 public:
  Formatter(const ReaderSkin& skin, std::uint16_t width) : skin_(skin), width_(std::max<std::uint16_t>(width, 1)) {
    sgr_.emplace_back();  // style 0: plain
    canonical_.push_back(0);
    paragraph_ = palette(skin.paragraph);
    for (std::size_t level = 0; level < 8; ++level) headers_[level] = palette(skin.headers[level]);
    table_ = palette(skin.table);
    code_block_ = add_style(skin.code_block);
    bullet_ = add_style(skin.bullet.style);
    quote_ = add_style(skin.quote_mark.style);
    rule_ = add_style(skin.horizontal_rule.style);
  }

  FormattedText run(std::string_view text, const std::function<bool()>& interrupt) {
    interrupt_ = interrupt ? &interrupt : nullptr;
    // Styles add a little to prose converted from HTML: a quarter more is room enough for most pages.
    out_.buffer().reserve(text.size() + text.size() / 4);
    try {
      format_blocks(split_blocks(text, [this] { tick(); }));
    } catch (const Interrupted&) {
      out_.mark_interrupted();
    }
    out_.shrink();
    return std::move(out_);
  }

 private:
  struct Interrupted {};
  // Work between two questions to the interrupt: source lines, blocks and drawn cells.
  static constexpr std::size_t kWorkPerCheck = std::size_t{1} << 16;

  // For the long loops over one line: asks at once whenever called.
  const std::function<void()>* checker() const { return interrupt_ != nullptr ? &check_now_ : nullptr; }

  // Now and then, asks whether to go on.
  void tick(std::size_t work = 1) {
    if (interrupt_ == nullptr || (since_check_ += work) < kWorkPerCheck) return;
    since_check_ = 0;
    if ((*interrupt_)()) throw Interrupted{};
  }

  void format_blocks(const std::vector<Block>& blocks) {
    for (std::size_t i = 0; i < blocks.size();) {
      tick();
      const Block& b = blocks[i];
      switch (b.kind) {
        case BlockKind::Blank:
          out_.end_line(out_.buffer().size(), 0);
          ++i;
          break;
        case BlockKind::Paragraph:
          prose(b.text, paragraph_, {}, {}, false);
          ++i;
          break;
        case BlockKind::Header: {
          std::size_t level = std::clamp<std::size_t>(b.level, 1, 8) - 1;
          prose(b.text, headers_[level], {}, {}, skin_.headers[level].align == Align::Center);
          ++i;
          break;
        }
        case BlockKind::Bullet: {
          std::vector<Cell> first(b.indent, cell_of(kSpace, 1, 0));
          first.push_back(cell_of(skin_.bullet.glyph, glyph_width(skin_.bullet.glyph), bullet_));
          first.push_back(cell_of(kSpace, 1, 0));
          std::vector<Cell> rest(cells_width(first), cell_of(kSpace, 1, 0));
          prose(b.text, paragraph_, first, rest, false);
          ++i;
          break;
        }
        case BlockKind::Quote: {
          std::vector<Cell> marks;
          for (std::size_t k = 0; k < b.level; ++k) {
            marks.push_back(cell_of(skin_.quote_mark.glyph, glyph_width(skin_.quote_mark.glyph), quote_));
            marks.push_back(cell_of(kSpace, 1, 0));
          }
          prose(b.text, paragraph_, marks, marks, false);
          ++i;
          break;
        }
        case BlockKind::Rule: {
          // Every rule is the same line: drawn once, then the line is shared, so a text of rules
          // takes no more room than its line list.
          if (rule_line_) {
            tick();
            out_.repeat_line(*rule_line_);
          } else {
            std::uint8_t w = std::max<std::uint8_t>(1, glyph_width(skin_.horizontal_rule.glyph));
            std::vector<Cell> cells(width_ / w, cell_of(skin_.horizontal_rule.glyph, w, rule_));
            emit({}, cells, 0, 0, 0);
            rule_line_ = out_.size() - 1;
          }
          ++i;
          break;
        }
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

  static std::uint8_t glyph_width(std::string_view glyph) {
    std::vector<Cell> cells;
    std::size_t column = 0;
    add_cells(glyph, 0, cells, column);
    return static_cast<std::uint8_t>(std::min<std::size_t>(cells_width(cells), 255));
  }

  std::uint8_t add_style(const Style& style) {
    sgr_.push_back(style.plain() ? std::string() : style.sgr());
    auto same = std::find(sgr_.begin(), sgr_.end(), sgr_.back());
    canonical_.push_back(static_cast<std::uint8_t>(same - sgr_.begin()));
    return static_cast<std::uint8_t>(sgr_.size() - 1);
  }

  // Sixteen styles: the base with every combination of the inline flags laid over it.
  std::uint8_t palette(const Style& base) {
    std::uint8_t first = 0;
    for (std::uint8_t flags = 0; flags < 16; ++flags) {
      Style s = base;
      if (flags & kBold) s = s.over(skin_.bold);
      if (flags & kItalic) s = s.over(skin_.italic);
      if (flags & kStruck) s = s.over(skin_.strikeout);
      if (flags & kCode) s = s.over(skin_.inline_code);
      std::uint8_t index = add_style(s);
      if (flags == 0) first = index;
    }
    return first;
  }

  void inline_cells(std::string_view text, std::uint8_t palette, std::vector<Cell>& cells, std::size_t& column) {
    spans_.clear();
    parse_line_spans(text, spans_);
    for (const Span& span : spans_)
      add_cells(span.text, static_cast<std::uint8_t>(palette + span.flags), cells, column, checker());
  }

  // Wrapped prose with a prefix on the first line and another on the following ones.
  void prose(std::string_view text, std::uint8_t palette, std::span<const Cell> first, std::span<const Cell> rest,
             bool centered) {
    std::size_t prefix = std::max(cells_width(first), cells_width(rest));
    // Too narrow for the marks and a double-width character: the marks give way.
    if (prefix + 2 > width_) first = rest = {};
    std::size_t avail = width_ - cells_width(first);
    cells_.clear();
    std::size_t column = 0;
    inline_cells(text, palette, cells_, column);
    wrap_cells(cells_, avail, ranges_, checker());
    for (std::size_t k = 0; k < ranges_.size(); ++k) {
      auto line = std::span<const Cell>(cells_).subspan(ranges_[k].first, ranges_[k].second - ranges_[k].first);
      std::size_t pad = centered ? (avail - std::min(avail, cells_width(line))) / 2 : 0;
      emit(k == 0 ? first : rest, line, pad, 0, 0);
    }
  }

  // A fenced block: verbatim lines cut at the width, padded to the widest, as one block.
  void code(std::span<const Block> blocks) {
    std::vector<std::vector<Cell>> lines;
    std::size_t widest = 0;
    std::vector<Cell> cells;
    for (const Block& b : blocks) {
      cells.clear();
      std::size_t column = 0;
      if (b.kind == BlockKind::CodeLine) add_cells(b.text, code_block_, cells, column);
      for (std::size_t i = 0;;) {
        std::size_t width = 0;
        std::size_t begin = i;
        while (i < cells.size() && (width + cells[i].width <= width_ || i == begin)) width += cells[i++].width;
        lines.emplace_back(cells.begin() + static_cast<std::ptrdiff_t>(begin),
                           cells.begin() + static_cast<std::ptrdiff_t>(i));
        widest = std::max(widest, width);
        if (i >= cells.size()) break;
      }
    }
    widest = std::min<std::size_t>(widest, width_);
    std::size_t pad = skin_.code_block.align == Align::Center ? (width_ - widest) / 2 : 0;
    for (const auto& line : lines) emit({}, line, pad, widest, code_block_);
  }

  void table(std::span<const Block> blocks) {
    std::vector<std::vector<std::vector<Span>>> rows;
    std::vector<Align> aligns;
    std::vector<bool> right;
    std::size_t columns = 0;
    for (const Block& b : blocks) {
      auto cells = split_cells(b.text);
      columns = std::max(columns, cells.size());
      std::vector<std::vector<Span>> row;
      if (b.kind == BlockKind::TableDelimiter) {
        if (aligns.empty()) {
          for (std::string_view c : cells) {
            bool left_colon = !c.empty() && c.front() == ':';
            bool right_colon = !c.empty() && c.back() == ':';
            aligns.push_back(left_colon && right_colon ? Align::Center : Align::Left);
            right.push_back(right_colon && !left_colon);
          }
        }
      } else {
        for (std::string_view c : cells) {
          std::vector<Span> spans;
          parse_line_spans(c, spans);
          row.push_back(std::move(spans));
        }
      }
      rows.push_back(std::move(row));  // an empty row marks the delimiter line
    }
    std::vector<std::vector<std::size_t>> content(rows.size());
    std::vector<std::size_t> widths(columns, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        content[r].push_back(spans_width(rows[r][c]));
        widths[c] = std::max(widths[c], content[r][c]);
      }
    }
    std::size_t total = 1;
    for (std::size_t w : widths) total += w + 3;
    std::size_t pad = skin_.table.align == Align::Center && total < width_ ? (width_ - total) / 2 : 0;

    // Blanks before a cell's text, out of `slack` columns of padding.
    auto before_of = [&](std::size_t c, std::size_t slack) -> std::size_t {
      if (c < right.size() && right[c]) return slack;
      if (c < aligns.size() && aligns[c] == Align::Center) return slack / 2;
      return 0;
    };
    // A run of blanks wider than a line wraps the same whatever its length: the line breaks inside
    // the run and the next one skips the rest. So no run needs more than a line and one blank.
    const std::size_t longest_run = std::size_t{width_} + 1;
    auto padding = [&](std::size_t c, std::size_t slack) {
      std::size_t before = before_of(c, slack);
      return std::pair{std::min(before, longest_run), std::min(slack - before + 1, longest_run)};
    };

    // Cells of borders and padding the table takes. One that would take far more than its text (a
    // huge cell widening thousands of short rows, a row of thousands of columns above short ones)
    // is shown as its plain lines instead, so that a table formats in time linear in its size.
    std::vector<std::size_t> empty_from(columns + 1, 0);  // the empty cells from column c on
    for (std::size_t c = columns; c-- > 0;) {
      auto [before, after] = padding(c, widths[c]);
      empty_from[c] = empty_from[c + 1] + 2 + before + after;
    }
    std::size_t cost = 0;
    std::size_t source = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      source += blocks[r].text.size();
      if (blocks[r].kind == BlockKind::TableDelimiter) {
        cost += total;
        continue;
      }
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        auto [before, after] = padding(c, widths[c] - content[r][c]);
        cost += 2 + before + after;
      }
      cost += empty_from[rows[r].size()] + 1;
    }
    if (cost > kTableCellsPerByte * source + kTableCellsAlways) {
      for (const Block& b : blocks) prose(b.text, paragraph_, {}, {}, false);
      return;
    }

    const std::uint8_t border = table_;
    std::vector<Cell> cells;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      cells.clear();
      if (blocks[r].kind == BlockKind::TableDelimiter) {
        for (std::size_t c = 0; c < columns; ++c) {
          cells.push_back(cell_of(c == 0 ? kLeftTee : kCross, 1, border));
          cells.insert(cells.end(), widths[c] + 2, cell_of(kHorizontal, 1, border));
        }
        cells.push_back(cell_of(kRightTee, 1, border));
      } else {
        for (std::size_t c = 0; c < columns; ++c) {
          cells.push_back(cell_of(kVertical, 1, border));
          cells.push_back(cell_of(kSpace, 1, border));
          const bool present = c < rows[r].size();
          auto [before, after] = padding(c, widths[c] - (present ? content[r][c] : 0));
          cells.insert(cells.end(), before, cell_of(kSpace, 1, border));
          if (present) table_cell(rows[r][c], cells);
          cells.insert(cells.end(), after, cell_of(kSpace, 1, border));
        }
        cells.push_back(cell_of(kVertical, 1, border));
      }
      wrap_cells(cells, width_, ranges_);
      for (auto [begin, end] : ranges_) emit({}, std::span<const Cell>(cells).subspan(begin, end - begin), pad, 0, 0);
    }
  }

  // Appends the cells of one table cell (tabs counted from the cell's start) and returns its width.
  std::size_t table_cell(const std::vector<Span>& spans, std::vector<Cell>& out) const {
    std::size_t column = 0;
    std::size_t first = out.size();
    for (const Span& span : spans) add_cells(span.text, static_cast<std::uint8_t>(table_ + span.flags), out, column);
    return cells_width(std::span<const Cell>(out).subspan(first));
  }

  std::size_t spans_width(const std::vector<Span>& spans) const {
    std::vector<Cell> scratch;
    return table_cell(spans, scratch);
  }

  // One output line: left padding, prefix, content, then blanks in `fill_style` up to `fill_to` columns
  // of content. Styles switch only where they change; a styled line ends with a reset.
  void emit(std::span<const Cell> prefix, std::span<const Cell> content, std::size_t pad, std::size_t fill_to,
            std::uint8_t fill_style) {
    tick(1 + prefix.size() + content.size());
    std::string& buf = out_.buffer();
    std::size_t offset = buf.size();
    std::size_t width = pad;
    buf.append(pad, ' ');
    std::uint8_t current = 0;
    bool open = false;  // a style of ours or a sequence of the text may still be in force
    auto put = [&](const Cell& c) {
      if (c.escape) {
        open = true;
      } else if (canonical_[c.style] != current) {
        const std::string& sgr = sgr_[c.style];
        if (sgr.empty()) {
          if (open) buf += kReset;
          open = false;
        } else {
          buf += sgr;
          open = true;
        }
        current = canonical_[c.style];
      }
      buf.append(c.bytes, c.length);
      width += c.width;
    };
    for (const Cell& c : prefix) put(c);
    std::size_t content_start = width;
    for (const Cell& c : content) put(c);
    while (width - content_start < fill_to && width < width_) put(cell_of(kSpace, 1, fill_style));
    if (open) buf += kReset;
    out_.end_line(offset, static_cast<std::uint16_t>(std::min<std::size_t>(width, 0xffff)));
  }

  const ReaderSkin& skin_;
  std::uint16_t width_;
  std::vector<std::string> sgr_;
  // The first index with the same sequence, so equal styles never switch.
  std::vector<std::uint8_t> canonical_;
  std::uint8_t paragraph_ = 0;
  std::array<std::uint8_t, 8> headers_{};
  std::uint8_t table_ = 0;
  std::uint8_t code_block_ = 0;
  std::uint8_t bullet_ = 0;
  std::uint8_t quote_ = 0;
  std::uint8_t rule_ = 0;
  std::vector<Span> spans_;
  std::vector<Cell> cells_;
  std::vector<Range> ranges_;
  std::optional<std::size_t> rule_line_;
  const std::function<bool()>* interrupt_ = nullptr;
  std::size_t since_check_ = 0;
  const std::function<void()> check_now_ = [this] { tick(kWorkPerCheck); };
  FormattedText out_;
};

void append_color(std::string& out, const TermColor& color, int base) {
  switch (color.kind) {
    case TermColor::Kind::Default:
      return;
    case TermColor::Kind::Named:
      out += ';';
      out += std::to_string(base + color.value);
      return;
    case TermColor::Kind::Ansi:
      out += ';';
      out += std::to_string(base + 8);
      out += ";5;";
      out += std::to_string(color.value);
      return;
  }
}

}  // namespace

bool Style::plain() const {
  return fg == TermColor{} && bg == TermColor{} && !bold && !italic && !underline && !crossed;
}

std::string Style::sgr() const {
  std::string out = "\x1b[0";
  if (bold) out += ";1";
  if (italic) out += ";3";
  if (underline) out += ";4";
  if (crossed) out += ";9";
  append_color(out, fg, 30);
  append_color(out, bg, 40);
  out += 'm';
  return out;
}

Style Style::over(const Style& top) const {
  Style s = *this;
  if (top.fg.kind != TermColor::Kind::Default) s.fg = top.fg;
  if (top.bg.kind != TermColor::Kind::Default) s.bg = top.bg;
  s.bold = s.bold || top.bold;
  s.italic = s.italic || top.italic;
  s.underline = s.underline || top.underline;
  s.crossed = s.crossed || top.crossed;
  return s;
}

std::vector<Block> parse_blocks(std::string_view text) {
  return split_blocks(text, [] {});
}

namespace {

std::vector<Block> split_blocks(std::string_view text, const std::function<void()>& each_line) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    each_line();
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }

  std::vector<Block> blocks;
  blocks.reserve(lines.size());
  std::optional<Fence> fence;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    each_line();
    std::string_view line = lines[i];
    if (fence) {
      if (closes_fence(line, *fence)) {
        blocks.push_back({BlockKind::CodeFence, 0, 0, {}});
        fence.reset();
      } else {
        blocks.push_back({BlockKind::CodeLine, 0, 0, line});
      }
      continue;
    }
    if (trim(line).empty()) {
      blocks.push_back({BlockKind::Blank, 0, 0, {}});
      continue;
    }
    if ((fence = opening_fence(line))) {
      blocks.push_back({BlockKind::CodeFence, 0, 0, {}});
      continue;
    }
    if (line.find('|') != std::string_view::npos && i + 1 < lines.size() && is_delimiter_row(lines[i + 1]) &&
        split_cells(line).size() == split_cells(lines[i + 1]).size()) {
      blocks.push_back({BlockKind::TableRow, 0, 0, line});
      blocks.push_back({BlockKind::TableDelimiter, 0, 0, lines[++i]});
      while (i + 1 < lines.size() && lines[i + 1].find('|') != std::string_view::npos && !trim(lines[i + 1]).empty()) {
        blocks.push_back({BlockKind::TableRow, 0, 0, lines[++i]});
      }
      continue;
    }
    if (is_rule(line)) {
      blocks.push_back({BlockKind::Rule, 0, 0, {}});
    } else if (auto header = header_block(line)) {
      blocks.push_back(*header);
    } else if (auto quote = quote_block(line)) {
      blocks.push_back(*quote);
    } else if (auto item = bullet_block(line)) {
      blocks.push_back(*item);
    } else {
      blocks.push_back({BlockKind::Paragraph, 0, 0, line});
    }
  }
  return blocks;
}

}  // namespace

std::vector<Span> parse_inline(std::string_view text) {
  std::vector<Span> spans;
  parse_line_spans(text, spans);
  return spans;
}

std::size_t display_width(std::string_view text) { return display_width(text, kReaderWidth); }

FormattedText format_markdown(std::string_view text, const ReaderSkin& skin, std::uint16_t width,
                              const std::function<bool()>& interrupt) {
  return Formatter(skin, width).run(text, interrupt);
}

}  // namespace pressby
