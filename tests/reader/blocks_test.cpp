/*
 * Checks how Markdown text is split into blocks, one for each source line, before anything is
 * styled or wrapped. Single lines are tested first, with the mark stripped from the text and its
 * depth kept as a level or indent. The later tests cover lines whose kind depends on their
 * neighbours: code between fences and rows of a pipe table.
 */
#include "reader/blocks.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace pressby {
namespace {

TEST(MarkdownBlocks, EachLineIsClassifiedByItsMarks) {
  struct Case {
    std::string_view line;
    BlockKind kind;
    int level;
    std::size_t indent;
    std::string_view text;
  };
  // Near misses stand beside the real marks. Eight # signs make a header and nine a paragraph; a #
  // or - needs a blank after it, so #include and -5 stay prose. Level counts the # or > marks, and
  // indent counts the blanks before a bullet only.
  const Case cases[] = {
      {"# Title", BlockKind::Header, 1, 0, "Title"},
      {"   ### Third", BlockKind::Header, 3, 0, "Third"},
      {"######## Eighth", BlockKind::Header, 8, 0, "Eighth"},
      {"######### Nine marks", BlockKind::Paragraph, 0, 0, "######### Nine marks"},
      {"#include <vector>", BlockKind::Paragraph, 0, 0, "#include <vector>"},
      {"- item", BlockKind::Bullet, 0, 0, "item"},
      {"  * nested item", BlockKind::Bullet, 0, 2, "nested item"},
      {"+ plus", BlockKind::Bullet, 0, 0, "plus"},
      {"-5 degrees outside", BlockKind::Paragraph, 0, 0, "-5 degrees outside"},
      {"*emphasis* first", BlockKind::Paragraph, 0, 0, "*emphasis* first"},
      {"> quoted", BlockKind::Quote, 1, 0, "quoted"},
      {"> > twice", BlockKind::Quote, 2, 0, "twice"},
      {"---", BlockKind::Rule, 0, 0, ""},
      {" * * *", BlockKind::Rule, 0, 0, ""},
      {"___", BlockKind::Rule, 0, 0, ""},
      {"--", BlockKind::Paragraph, 0, 0, "--"},
      {"<div class=\"note\">raw <b>html</b></div>", BlockKind::Paragraph, 0, 0,
       "<div class=\"note\">raw <b>html</b></div>"},
      {"    indented prose", BlockKind::Paragraph, 0, 0, "    indented prose"},
      {"   ", BlockKind::Blank, 0, 0, ""},
  };
  for (const Case& c : cases) {
    auto blocks = parse_blocks(c.line);
    // Must hold before blocks[0] is read below.
    ASSERT_EQ(blocks.size(), 1u) << c.line;
    EXPECT_EQ(blocks[0].kind, c.kind) << c.line;
    EXPECT_EQ(blocks[0].level, c.level) << c.line;
    EXPECT_EQ(blocks[0].indent, c.indent) << c.line;
    EXPECT_EQ(blocks[0].text, c.text) << c.line;
  }
}

TEST(MarkdownBlocks, FencedCodeIsVerbatimUntilItsClosingFence) {
  auto blocks = parse_blocks("```cpp\n# not a header\n- not a bullet\n```\n# header");
  std::vector<BlockKind> kinds;
  for (const Block& b : blocks) kinds.push_back(b.kind);
  EXPECT_EQ(kinds, (std::vector{BlockKind::CodeFence, BlockKind::CodeLine, BlockKind::CodeLine, BlockKind::CodeFence,
                                BlockKind::Header}));
  EXPECT_EQ(blocks[1].text, "# not a header");

  // A fence never closed keeps the rest of the text as code.
  auto open = parse_blocks("~~~~\na\n~~~\nb");
  // The line of three tildes can't close a fence opened with four, so b is still code.
  EXPECT_EQ(open.back().kind, BlockKind::CodeLine);
  EXPECT_EQ(open.back().text, "b");
}

TEST(MarkdownBlocks, PipeTableNeedsItsDelimiterRow) {
  // Once the delimiter row has made this a table, a row needs no leading pipe: "after | pipe"
  // still belongs to it. The blank line ends it.
  auto table = parse_blocks("| a | b |\n|---|:-:|\n| 1 | 2 |\nafter | pipe\n\nnext");
  std::vector<BlockKind> kinds;
  for (const Block& b : table) kinds.push_back(b.kind);
  EXPECT_EQ(kinds, (std::vector{BlockKind::TableRow, BlockKind::TableDelimiter, BlockKind::TableRow,
                                BlockKind::TableRow, BlockKind::Blank, BlockKind::Paragraph}));

  // A pipe alone doesn't make a table, and neither does a delimiter row of three columns under a
  // header of two.
  for (std::string_view prose : {"cat file | grep x\nnext line", "a | b\n|---|---|---|"}) {
    EXPECT_EQ(parse_blocks(prose)[0].kind, BlockKind::Paragraph) << prose;
  }
}

}  // namespace
}  // namespace pressby
