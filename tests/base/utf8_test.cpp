#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pressby::base {
namespace {

// The oracle is the encoder: every scalar value's UTF-8 form says which lead bytes start a character,
// how long it is and which bytes may come second. The byte-level rules must match it exactly.
TEST(Utf8, LeadLengthsAndSecondBytesMatchTheFormsOfEveryScalarValue) {
  std::array<std::uint32_t, 256> length{};  // 0: the byte starts no character
  std::array<std::array<bool, 256>, 256> second_ok{};
  for (std::int32_t cp = 0; cp < 0x110000; ++cp) {
    if (cp >= 0xd800 && cp <= 0xdfff) continue;
    std::string bytes;
    append_utf8(bytes, cp);
    const auto lead = static_cast<unsigned char>(bytes[0]);
    length[lead] = static_cast<std::uint32_t>(bytes.size());
    if (bytes.size() > 1) second_ok[lead][static_cast<unsigned char>(bytes[1])] = true;
  }
  for (int lead = 0; lead < 256; ++lead) {
    const auto l = static_cast<unsigned char>(lead);
    EXPECT_EQ(utf8_sequence_length(l), length[lead]) << "lead " << lead;
    EXPECT_EQ(is_utf8_continuation(l), lead >= 0x80 && lead <= 0xbf) << lead;
    if (length[lead] < 2) continue;
    for (int next = 0; next < 256; ++next) {
      EXPECT_EQ(utf8_second_byte_range(l).contains(static_cast<unsigned char>(next)), second_ok[lead][next])
          << "lead " << lead << " second " << next;
    }
  }
}

TEST(Utf8, C1ControlsAreC280ToC29F) {
  struct Case {
    std::string_view text;
    std::size_t at;
    bool c1;
  };
  const Case cases[] = {
      {"\xC2\x80", 0, true},  {"\xC2\x9F", 0, true},  {"a\xC2\x85", 1, true},
      {"\xC2\xA0", 0, false}, {"\xC2\x7F", 0, false}, {"\xC2", 0, false},  // cut off
      {"\xC3\x80", 0, false}, {"\x80\x80", 0, false}, {"a\xC2\x85", 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_c1_control_at(c.text, c.at), c.c1) << c.at;
  for (std::int32_t cp = 0; cp < 0x100; ++cp) EXPECT_EQ(is_c1_control(cp), cp >= 0x80 && cp < 0xa0) << cp;
}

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

TEST(Utf8, EncodedLengthIsWhatTheEncoderWrites) {
  for (char32_t c : {0x0U, 0x7fU, 0x80U, 0x7ffU, 0x800U, 0xd7ffU, 0xd800U, 0xdfffU, 0xffffU, 0x10000U, 0x10ffffU}) {
    std::string bytes;
    append_utf8(bytes, static_cast<std::int32_t>(c));
    EXPECT_EQ(utf8_length_of(c), bytes.size()) << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(Utf8, ScalarValuesAreCodePointsButSurrogates) {
  struct Case {
    std::int64_t value;
    bool scalar;
  };
  const Case cases[] = {
      {0, true},       {0x41, true},   {0xd7ff, true},   {0xd800, false},   {0xdbff, false}, {0xdc00, false},
      {0xdfff, false}, {0xe000, true}, {0x10ffff, true}, {0x110000, false}, {-1, false},     {0xffffffff, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_scalar_value(c.value), c.scalar) << std::hex << c.value;
}

// A stream written in pieces hands on whole characters only: a character cut at the end waits, bytes
// that no later byte can complete do not.
TEST(CompleteUtf8Prefix, HoldsBackOnlyACharacterCutAtTheEnd) {
  struct Case {
    std::string_view text;
    std::size_t whole;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\xc3", 1},
      {"a\xc3\xa9", 3},
      {"\xe2\x82", 0},
      {"\xe2\x82\xac", 3},
      {"x\xf0\x9f\x8c", 1},
      {"\xf0\x9f\x8c\x8d", 4},
      {"\x80", 1},  // a stray continuation byte cannot be completed
      {"a\xff", 2},
      {"\xc0", 1},              // starts only overlong forms: never completed
      {"\x80\x80\x80\x80", 4},  // more continuation bytes than a character holds
  };
  for (const Case& c : cases) EXPECT_EQ(complete_utf8_prefix(c.text), c.whole) << testing::PrintToString(c.text);
}

TEST(CompleteUtf8Prefix, EveryCutOfValidTextEndsOnACharacterBoundary) {
  const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8c\x8dz";
  const std::size_t boundaries[] = {0, 1, 3, 6, 10, 11};
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    const std::size_t whole = complete_utf8_prefix(std::string_view(text).substr(0, cut));
    // The last boundary at or before the cut.
    std::size_t want = 0;
    for (std::size_t b : boundaries) {
      if (b <= cut) want = b;
    }
    EXPECT_EQ(whole, want) << "cut at " << cut;
  }
}

static_assert(decode_utf8("\xe2\x82\xac", 0)->code_point == 0x20ac, "decoding works at compile time");

}  // namespace
}  // namespace pressby::base
