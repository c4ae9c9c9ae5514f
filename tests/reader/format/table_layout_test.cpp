/*
 * Draws one small pipe table in 40 columns and pins every line: the widest cells, bcdef and 10,
 * set widths of 5 and 2 plus a blank each side.
 */
#include <gtest/gtest.h>

#include "reader/format.hpp"
#include "reader/formatted_lines.hpp"

namespace pressby {
namespace {

using testing::plain_lines;

TEST(MarkdownTable, ColumnsAlignAndTheDelimiterBecomesARule) {
  auto lines = plain_lines(format_markdown("| name | n |\n|:----:|--:|\n| a | 10 |\n| bcdef | 2 |", ReaderSkin{}, 40));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "│ name  │  n │");
  EXPECT_EQ(lines[1], "├───────┼────┤");
  EXPECT_EQ(lines[2], "│   a   │ 10 │");
  EXPECT_EQ(lines[3], "│ bcdef │  2 │");
}

}  // namespace
}  // namespace pressby
