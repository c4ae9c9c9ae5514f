// The two printers of a story's blocks: the reader's dialect and plain text, each from the same
// blocks.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "article/blocks.hpp"
#include "article/plain_printer.hpp"
#include "article/reader_printer.hpp"

namespace pressby {
namespace {

InlineRun text_run(std::string text) {
  InlineRun run;
  run.text = std::move(text);
  return run;
}

Line line_of(std::string text) {
  Line line;
  line.runs.push_back(text_run(std::move(text)));
  return line;
}

// lists and quotes are nesting depths, 0 meaning outside any. An empty text adds no run at all, so
// code, table and rule blocks keep an empty line.
StoryBlock block_of(StoryBlockKind kind, std::string text = "", std::uint16_t lists = 0, std::uint16_t quotes = 0) {
  StoryBlock block;
  block.kind = kind;
  block.lists = lists;
  block.quotes = quotes;
  if (!text.empty()) block.line = line_of(std::move(text));
  return block;
}

// One story goes through both printers, so the two expected texts differ only by what each printer
// does with the same blocks.
TEST(StoryPrinters, EachOutputWritesTheSameBlocksItsOwnWay) {
  // A line with two marked stretches side by side, a link's number and an image.
  Line marked;
  marked.runs = {text_run("a "), text_run("bold"), text_run("code"), text_run(" then")};
  InlineRun link;
  link.kind = InlineRun::Kind::Link;
  // Link numbers count from 1: this one prints as [1] and names the first entry of story.links.
  link.link = 1;
  marked.runs.push_back(link);
  InlineRun image;
  image.kind = InlineRun::Kind::Image;
  image.space_before = true;
  image.text = "a chart";
  marked.runs.push_back(image);
  // A mark covers the runs from its first index up to, but not including, its second: {1, 2} is
  // "bold" alone and {2, 3} is "code" alone.
  marked.marks = {{1, 2, Mark::Strong}, {2, 3, Mark::Code}};
  StoryBlock paragraph = block_of(StoryBlockKind::Paragraph);
  paragraph.line = marked;

  StoryBlock heading = block_of(StoryBlockKind::Heading, "Part");
  heading.level = 2;
  StoryBlock first = block_of(StoryBlockKind::Item, "first", 1);
  first.number = 1;
  // The text itself begins like a list item. The reader puts a zero-width space before the dash so
  // that it stays text; plain text needs none.
  StoryBlock second = block_of(StoryBlockKind::Item, "- second", 1);
  second.number = 2;
  // With no number set the item gets a dash, and depth 2 indents it by two spaces.
  StoryBlock inner = block_of(StoryBlockKind::Item, "inner", 2);
  StoryBlock code = block_of(StoryBlockKind::Code);
  code.language = "sh";
  // A line of three backticks would close a fence of three, so the reader's fence grows to four.
  code.code = {"make", "```"};
  StoryBlock table = block_of(StoryBlockKind::Table);
  // The pipe inside a cell must be escaped in the reader's table, and the second row is one cell
  // short of the two columns.
  table.rows = {{line_of("a|b"), line_of("c")}, {line_of("1")}};
  table.columns = 2;
  table.fill_rows = true;
  StoryBlock caption = block_of(StoryBlockKind::Paragraph, "Figure 1");
  caption.caption = true;
  StoryBlock broken = block_of(StoryBlockKind::Paragraph, "line one");
  broken.tight_after = true;

  StoryBlocks story;
  story.blocks = {block_of(StoryBlockKind::Byline, "Ada · 2026"),
                  heading,
                  paragraph,
                  first,
                  second,
                  inner,
                  block_of(StoryBlockKind::Paragraph, "quoted", 0, 1),
                  block_of(StoryBlockKind::Paragraph, "deeper", 0, 2),
                  code,
                  table,
                  caption,
                  block_of(StoryBlockKind::Rule),
                  broken,
                  block_of(StoryBlockKind::Paragraph, "line two")};
  story.links = {"https://example.org/"};

  EXPECT_EQ(print_reader(story),
            "\x1b[2mAda · 2026\x1b[0m\n\n"
            "## Part\n\n"
            "a **bold**`code` then [1] [image: a chart]\n\n"
            "1. first\n"
            "2. \u200b- second\n"
            "  - inner\n\n"
            "> quoted\n>\n"
            "> > deeper\n\n"
            "````sh\nmake\n```\n````\n\n"
            "| a\\|b | c |\n| --- | --- |\n| 1 |  |\n\n"
            "Figure 1\n\n"
            "---\n\n"
            "line one\nline two\n"
            "\n## Links\n\n[1] https://example.org/\n");
  // Plain text drops the byline, caption, rule, image, link number and link list, and parts cells
  // with a tab.
  EXPECT_EQ(print_plain(story),
            "Part\n"
            "a boldcode then\n"
            "first\n- second\ninner\n"
            "quoted\ndeeper\n"
            "make\n```\n"
            "a|b\tc\n1\n"
            "line one\nline two\n");
}

TEST(StoryPrinters, ShortTableRowsAreFilledOnlyWhenTheBlockSaysSo) {
  StoryBlock table = block_of(StoryBlockKind::Table);
  table.rows = {{line_of("a"), line_of("b"), line_of("c")}, {line_of("1")}};
  table.columns = 3;
  StoryBlocks story;
  story.blocks = {table};
  EXPECT_EQ(print_reader(story), "| a | b | c |\n| --- | --- | --- |\n| 1 |\n");
  // Only the flag changes between the two prints: the row with one cell of three first ends there,
  // then gains two empty cells.
  story.blocks[0].fill_rows = true;
  EXPECT_EQ(print_reader(story), "| a | b | c |\n| --- | --- | --- |\n| 1 |  |  |\n");
}

}  // namespace
}  // namespace pressby
