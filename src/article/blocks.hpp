#pragma once
// The story of a page as a list of blocks: what the walk over the page makes, and what each output's
// printer reads. A block knows what it is and where it sits (inside how many quotes and lists); how
// it looks (marks, prefixes, blank lines, escaping) is the printer's business.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pressby {

// How a run of text is set apart from the prose around it.
enum class Mark : std::uint8_t { Code, Strong, Emphasis };

// A piece of one line of the story.
struct InlineRun {
  enum class Kind : std::uint8_t {
    Text,   // prose, already one safe line: every output shows it
    Link,   // the number of the link the text before it leads to (`link`)
    Image,  // an image's alt text (`text`), shown where the output shows images
  };
  Kind kind = Kind::Text;
  bool space_before = false;  // an image set apart from the text before it
  std::size_t link = 0;       // 1-based, into StoryBlocks::links
  std::string text;
};

// A marked stretch of a line: the runs [first, end). Marks never overlap or nest, and come in the
// order of their runs.
struct MarkedRuns {
  std::size_t first = 0;
  std::size_t end = 0;
  Mark mark = Mark::Strong;
};

// One line of inline text: its runs and its marks.
struct Line {
  std::vector<InlineRun> runs;
  std::vector<MarkedRuns> marks;
};

enum class StoryBlockKind : std::uint8_t {
  Heading,    // `level` 2..6, the line
  Paragraph,  // the line; inside a list item, a line after the item's first
  Item,       // the first line of a list item, `number` in an ordered list, 0 in a bulleted one
  Code,       // `code` line for line, `language` when the page names it
  Table,      // `rows` of cells, each a line; `columns` the widest row's
  Rule,
  Byline,  // the line says who wrote the story and when
};

struct StoryBlock {
  StoryBlockKind kind = StoryBlockKind::Paragraph;
  std::uint8_t level = 0;
  std::uint16_t quotes = 0;  // quotes the block is inside
  std::uint16_t lists = 0;   // lists the block is inside
  bool caption = false;      // a picture's or a table's caption: shown, but not running text
  bool tight_after = false;  // ended by a line break: the next block follows on the next line
  std::size_t number = 0;
  Line line;
  std::string language;
  std::vector<std::string> code;
  std::vector<std::vector<Line>> rows;
  std::size_t columns = 0;
  bool fill_rows = false;  // short rows are filled with empty cells up to `columns`
};

struct StoryBlocks {
  std::vector<StoryBlock> blocks;
  std::vector<std::string> links;  // links[n - 1] is the address of link n, one safe line
};

// The text of a line that every output shows: its Text runs.
std::string plain_text(const Line& line);

}  // namespace pressby
