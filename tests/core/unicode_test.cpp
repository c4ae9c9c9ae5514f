/*
 * Checks column widths and lower-casing on hand-picked code points, then the width of whole
 * strings, which is the sum over their characters. The expected values are written out here, so a
 * failure points at one known character.
 */
#include "core/unicode.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "core/width.hpp"

namespace pressby {
namespace {

TEST(TerminalWidth, WideCharactersTakeTwoColumnsAndMarksNone) {
  struct Case {
    std::int32_t code_point;
    std::uint32_t width;
  };
  // Controls and combining marks take no column, East Asian wide and full-width forms take two.
  // Values outside Unicode, -1 and 0x110000, must still give an answer, and it is 1.
  const Case cases[] = {
      {'a', 1},     {0x00, 0},    {0x1f, 0},    {0x7f, 0},     {0x85, 0},   {0xa0, 1},
      {0xe9, 1},    {0x0301, 0},  {0x200b, 0},  {0x4e2d, 2},   {0xac00, 2}, {0xff21, 2},
      {0x1f600, 2}, {0x20000, 2}, {0xe0100, 0}, {0x10ffff, 1}, {-1, 1},     {0x110000, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal_width(c.code_point), c.width) << std::hex << c.code_point;
}

TEST(TerminalWidth, DisplayWidthAddsTheColumnsOfMixedText) {
  EXPECT_EQ(display_width("caf\xc3\xa9", kReaderWidth), 4);
  EXPECT_EQ(display_width("e\xcc\x81", kReaderWidth), 1);                 // e + combining acute
  EXPECT_EQ(display_width("\xe4\xb8\xad\xe6\x96\x87", kReaderWidth), 4);  // two CJK ideographs
  // The emoji takes two columns and the exclamation mark one.
  EXPECT_EQ(display_width("\xf0\x9f\x98\x80!", kReaderWidth), 3);
}

TEST(LowerCase, MapsUpperCaseLettersOfManyScriptsAndLeavesTheRest) {
  struct Case {
    std::int32_t from;
    std::int32_t to;
  };
  // The mapping is one code point to one code point: U+0130 gives a plain "i" without a combining
  // dot, and capital sigma gives U+03C3 whatever its place in a word. Values without a lower case,
  // -1 included, come back unchanged.
  const Case cases[] = {
      {'A', 'a'},         {'Z', 'z'},         {'a', 'a'},       {'1', '1'},           {0xc9, 0xe9},
      {0xd7, 0xd7},  // multiplication sign between the Latin-1 capitals
      {0x100, 0x101},     {0x101, 0x101},     {0x130, 0x69},    {0x391, 0x3b1},       {0x3a3, 0x3c3},
      {0x410, 0x430},     {0x400, 0x450},     {0x1e9e, 0xdf},   {0x2160, 0x2170},     {0xff21, 0xff41},
      {0x10400, 0x10428}, {0x1e900, 0x1e922}, {0x4e2d, 0x4e2d}, {0x10ffff, 0x10ffff}, {-1, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(to_lower(c.from), c.to) << std::hex << c.from;
}

}  // namespace
}  // namespace pressby
