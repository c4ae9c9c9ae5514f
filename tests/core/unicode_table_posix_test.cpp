// The generated table (scripts/gen_unicode_table.sh) against utf8proc, the library it was generated from:
// if either changes, regenerate the table.
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cstdint>
#include <string>

#include "base/utf8.hpp"
#include "core/unicode.hpp"

namespace pressby {
namespace {

constexpr std::int32_t kCodePoints = 0x110000;

TEST(UnicodeTable, WidthOfEveryCodePointIsUtf8procs) {
  for (std::int32_t c = -1; c <= kCodePoints; ++c) {
    ASSERT_EQ(terminal_width(c), static_cast<std::uint32_t>(utf8proc_charwidth(c))) << std::hex << c;
  }
}

TEST(UnicodeTable, LowerCaseOfEveryCodePointIsUtf8procs) {
  for (std::int32_t c = -1; c <= kCodePoints; ++c) ASSERT_EQ(to_lower(c), utf8proc_tolower(c)) << std::hex << c;
}

TEST(UnicodeTable, EncodingOfEveryScalarValueIsUtf8procs) {
  for (std::int32_t c = 0; c < kCodePoints; ++c) {
    if (c >= 0xd800 && c < 0xe000) continue;
    utf8proc_uint8_t bytes[4];
    const auto length = utf8proc_encode_char(c, bytes);
    std::string ours;
    base::append_utf8(ours, c);
    ASSERT_EQ(ours, std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)))
        << std::hex << c;
  }
}

// Every sequence of one or two bytes, every three-byte sequence that starts with C0..FF, and four-byte sequences whose
// bytes sit at the edges of the ranges that matter: the decoder accepts and refuses exactly what utf8proc_iterate does.
TEST(UnicodeTable, DecodingAgreesWithUtf8procIterate) {
  const auto check = [](const std::string& bytes) {
    utf8proc_int32_t code = -1;
    const auto used = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(bytes.data()),
                                       static_cast<utf8proc_ssize_t>(bytes.size()), &code);
    const auto ours = base::decode_utf8(bytes, 0);
    ASSERT_EQ(ours.has_value(), used > 0) << ::testing::PrintToString(bytes);
    if (!ours) return;
    ASSERT_EQ(ours->code_point, code) << ::testing::PrintToString(bytes);
    ASSERT_EQ(static_cast<utf8proc_ssize_t>(ours->length), used) << ::testing::PrintToString(bytes);
  };
  for (int a = 0; a < 256 && !HasFailure(); ++a) {
    check(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) {
      check({static_cast<char>(a), static_cast<char>(b)});
      // Three-byte sequences matter from the lead bytes of multi-byte forms on.
      for (int c = 0; c < 256 && a >= 0xc0; ++c) {
        check({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
      }
    }
  }
  const int edges[] = {0x00, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xff};
  for (int a = 0xf0; a < 256; ++a) {
    for (int b : edges) {
      for (int c : edges) {
        for (int d : edges) {
          check({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)});
        }
      }
    }
  }
}

}  // namespace
}  // namespace pressby
