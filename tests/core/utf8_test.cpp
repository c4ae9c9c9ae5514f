#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/unicode.hpp"
#include "core/utf8.hpp"

namespace pressby {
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

}  // namespace
}  // namespace pressby
