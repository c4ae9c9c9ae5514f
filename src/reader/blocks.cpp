/*
 * Sorts the lines of a text into blocks in one forward pass, carrying two pieces of state: the
 * open code fence, if there is one, and the line read ahead. An open fence claims each line before
 * other tests run; outside it the first match wins, in the order blank, fence, table, rule,
 * header, quote, bullet, with paragraph for the rest. Block texts are views, so the source text
 * must outlive the blocks.
 */
#include "reader/blocks.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "reader/format/line_scan.hpp"
#include "reader/format/work_budget.hpp"

namespace pressby {

namespace {

// Blanks may stand between the marks, so "- - -" is a rule, but the marks must all be alike: "-*-"
// is not.
bool is_rule(std::string_view line) {
  line = trim_blanks(line);
  if (line.empty() || (line[0] != '-' && line[0] != '*' && line[0] != '_')) return false;
  std::size_t marks = 0;
  for (char c : line) {
    if (c == line[0]) {
      ++marks;
    } else if (!base::is_blank(c)) {
      return false;
    }
  }
  return marks >= 3;
}

// The pipe is required, so a plain "---" stays a rule. Each cell may lose one colon at either end
// and must then be dashes only: ":-:" passes, "::" leaves nothing and fails.
bool is_delimiter_row(std::string_view line) {
  if (line.find('|') == std::string_view::npos) return false;
  for (std::string_view cell : split_table_cells(line)) {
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
  // The second test keeps line[indent] in range when the line is empty or all spaces.
  if (indent > 3 || indent >= line.size()) return std::nullopt;
  char mark = line[indent];
  if (mark != '`' && mark != '~') return std::nullopt;
  std::size_t length = run_length(line, indent, mark);
  if (length < 3) return std::nullopt;
  // A backtick later on the line means inline code such as ```x```, not a fence; tildes have no
  // such limit.
  if (mark == '`' && line.find('`', indent + length) != std::string_view::npos) return std::nullopt;
  return Fence{mark, length};
}

// The closing run must use the opening mark, be at least as long and have only blanks after it, so
// three backticks inside a four-backtick block stay code.
bool closes_fence(std::string_view line, const Fence& fence) {
  std::size_t indent = leading_spaces(line);
  if (indent > 3) return false;
  std::size_t length = run_length(line, indent, fence.mark);
  return length >= fence.length && trim_blanks(line.substr(indent + length)).empty();
}

// A blank or the line's end must follow the marks: "#tag" is no header, while "##" alone is a
// level 2 header with empty text.
std::optional<Block> header_block(std::string_view line) {
  std::size_t indent = leading_spaces(line);
  if (indent > 3) return std::nullopt;
  std::size_t level = run_length(line, indent, '#');
  if (level < 1 || level > 8) return std::nullopt;
  std::size_t after = indent + level;
  if (after < line.size() && !base::is_blank(line[after])) return std::nullopt;
  return Block{BlockKind::Header, static_cast<std::uint8_t>(level), 0, trim_blanks(line.substr(after))};
}

std::optional<Block> quote_block(std::string_view line) {
  std::size_t indent = leading_spaces(line);
  if (indent > 3 || indent >= line.size() || line[indent] != '>') return std::nullopt;
  std::size_t i = indent;
  std::uint8_t level = 0;
  // Each mark takes one space with it, so "> > a" gives level 2 and "a". The limit of 255 keeps
  // the 8-bit level from wrapping; further marks stay in the text.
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
  if (indent + 1 < line.size() && !base::is_blank(line[indent + 1])) return std::nullopt;
  // For a lone "-" the start would be 2 in a line of length 1, and substr throws past the end.
  std::size_t start = std::min(line.size(), indent + 2);
  const auto columns = static_cast<std::uint32_t>(std::min<std::size_t>(indent, UINT32_MAX));
  return Block{BlockKind::Bullet, 0, columns, line.substr(start)};
}

}  // namespace

std::vector<std::string_view> split_table_cells(std::string_view row) {
  row = trim_blanks(row);
  if (!row.empty() && row.front() == '|') row.remove_prefix(1);
  // An escaped last pipe belongs to the cell and stays.
  if (!row.empty() && row.back() == '|' && !(row.size() >= 2 && row[row.size() - 2] == '\\')) row.remove_suffix(1);
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '|' && (i == 0 || row[i - 1] != '\\')) {
      cells.push_back(trim_blanks(row.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The last cell is added even when empty, so an empty row has one cell.
  cells.push_back(trim_blanks(row.substr(start)));
  return cells;
}

std::vector<Block> parse_blocks(std::string_view text) {
  WorkBudget unlimited;
  return parse_blocks(text, unlimited);
}

std::vector<Block> parse_blocks(std::string_view text, WorkBudget& budget) {
  // The source lines, read one ahead (a table is known by the line under its first row). No list of
  // them is built: a page of millions of lines holds only its blocks.
  std::size_t next_start = 0;
  auto read_line = [&]() -> std::optional<std::string_view> {
    if (next_start >= text.size()) return std::nullopt;
    budget.spend();
    std::size_t end = text.find('\n', next_start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(next_start, end - next_start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A final newline starts no further line: "a\n" is one line, "a\n\n" two.
    next_start = end + 1;
    return line;
  };

  std::vector<Block> blocks;
  // One block per line makes this an upper bound, so the vector does not reallocate.
  blocks.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::optional<Fence> fence;
  std::optional<std::string_view> next = read_line();
  while (next) {
    budget.spend();
    const std::string_view line = *next;
    next = read_line();
    if (fence) {
      if (closes_fence(line, *fence)) {
        blocks.push_back({BlockKind::CodeFence, 0, 0, {}});
        fence.reset();
      } else {
        blocks.push_back({BlockKind::CodeLine, 0, 0, line});
      }
      continue;
    }
    if (trim_blanks(line).empty()) {
      blocks.push_back({BlockKind::Blank, 0, 0, {}});
      continue;
    }
    // The assignment also opens the fence for the following lines; without a closing line it runs
    // to the end of the text.
    if ((fence = opening_fence(line))) {
      blocks.push_back({BlockKind::CodeFence, 0, 0, {}});
      continue;
    }
    // Cell counts must agree: "a | b" above "|---|" is two against one, so no table starts.
    if (line.find('|') != std::string_view::npos && next && is_delimiter_row(*next) &&
        split_table_cells(line).size() == split_table_cells(*next).size()) {
      blocks.push_back({BlockKind::TableRow, 0, 0, line});
      blocks.push_back({BlockKind::TableDelimiter, 0, 0, *next});
      next = read_line();
      // Later rows need only a pipe, not the header's cell count, and are not tested for other
      // kinds.
      while (next && next->find('|') != std::string_view::npos && !trim_blanks(*next).empty()) {
        blocks.push_back({BlockKind::TableRow, 0, 0, *next});
        next = read_line();
      }
      continue;
    }
    // Rules go before bullets, since "* * *" would also pass as a bullet.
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

}  // namespace pressby
