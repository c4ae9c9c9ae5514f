#include "core/unicode.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/width.hpp"

namespace pressby {
namespace {

TEST(Utf8Decode, ReadsValidCharactersAndRefusesEveryMalformedForm) {
  struct Case {
    std::string_view bytes;
    std::optional<std::int32_t> code_point;  // nothing: invalid
    std::uint32_t length;
  };
  const Case cases[] = {
      {"A", 0x41, 1},
      {"\x7f", 0x7f, 1},
      {"\xc2\x80", 0x80, 2},
      {"\xc3\xa9!", 0xe9, 2},
      {"\xdf\xbf", 0x7ff, 2},
      {"\xe0\xa0\x80", 0x800, 3},
      {"\xe2\x80\xa8", 0x2028, 3},
      {"\xed\x9f\xbf", 0xd7ff, 3},
      {"\xef\xbf\xbf", 0xffff, 3},
      {"\xf0\x90\x80\x80", 0x10000, 4},
      {"\xf0\x9f\x98\x80", 0x1f600, 4},
      {"\xf4\x8f\xbf\xbf", 0x10ffff, 4},
      {"\x80", std::nullopt, 0},              // a continuation byte alone
      {"\xc0\xaf", std::nullopt, 0},          // overlong '/'
      {"\xc1\xbf", std::nullopt, 0},          // overlong
      {"\xe0\x9f\xbf", std::nullopt, 0},      // overlong three-byte form
      {"\xed\xa0\x80", std::nullopt, 0},      // surrogate U+D800
      {"\xf0\x8f\xbf\xbf", std::nullopt, 0},  // overlong four-byte form
      {"\xf4\x90\x80\x80", std::nullopt, 0},  // past U+10FFFF
      {"\xf5\x80\x80\x80", std::nullopt, 0},
      {"\xff", std::nullopt, 0},
      {"\xc3", std::nullopt, 0},          // cut off
      {"\xe2\x80", std::nullopt, 0},      // cut off
      {"\xe2\x28\xa1", std::nullopt, 0},  // not a continuation
      {"\xf0\x9f\x98", std::nullopt, 0},  // cut off
  };
  for (const Case& c : cases) {
    const auto decoded = decode_utf8(c.bytes, 0);
    ASSERT_EQ(decoded.has_value(), c.code_point.has_value()) << ::testing::PrintToString(c.bytes);
    if (!decoded) continue;
    EXPECT_EQ(decoded->code_point, *c.code_point) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(decoded->length, c.length) << ::testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Decode, EncodingAndDecodingRoundTripEveryScalarValue) {
  for (std::int32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xd800 && c < 0xe000) continue;
    std::string text;
    append_utf8(text, c);
    const auto decoded = decode_utf8(text, 0);
    ASSERT_TRUE(decoded.has_value()) << std::hex << c;
    ASSERT_EQ(decoded->code_point, c);
    ASSERT_EQ(decoded->length, text.size());
  }
}

TEST(TerminalWidth, WideCharactersTakeTwoColumnsAndMarksNone) {
  struct Case {
    std::int32_t code_point;
    std::uint32_t width;
  };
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
  EXPECT_EQ(display_width("\xf0\x9f\x98\x80!", kReaderWidth), 3);
}

TEST(LowerCase, MapsUpperCaseLettersOfManyScriptsAndLeavesTheRest) {
  struct Case {
    std::int32_t from;
    std::int32_t to;
  };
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
