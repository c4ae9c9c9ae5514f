#pragma once
// What each source line of the reader's dialect is: prose, a header, a list item, a quote, a rule,
// part of a fenced code block or of a pipe table.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pressby {

class WorkBudget;

enum class BlockKind : std::uint8_t {
  Blank,
  Paragraph,
  Header,     // level 1..8, text without the marks
  Bullet,     // indent = spaces before the mark
  Quote,      // level = number of quote marks
  Rule,       // three or more of -, * or _ alone on the line
  CodeFence,  // ``` or ~~~ opening or closing a code block
  CodeLine,   // a line inside a code block, verbatim
  TableRow,
  TableDelimiter,  // the |---|:---:| line under a table's header row
};

struct Block {
  BlockKind kind = BlockKind::Paragraph;
  std::uint8_t level = 0;
  std::uint32_t indent = 0;
  std::string_view text;  // the line's content after its marks
  friend bool operator==(const Block&, const Block&) = default;
};

// One block per source line ("\n", "\r\n"); the views point into `text`.
std::vector<Block> parse_blocks(std::string_view text);
// The same, spending one unit of the budget per source line (twice: once split, once classified).
std::vector<Block> parse_blocks(std::string_view text, WorkBudget& budget);

// Cells of a pipe-table row: outer pipes dropped, split at pipes that are not escaped, each trimmed.
std::vector<std::string_view> split_table_cells(std::string_view row);

}  // namespace pressby
