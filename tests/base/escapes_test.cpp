#include "base/escapes.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace pressby::base {
namespace {

// Every byte falls in at most one class, and the classes are ECMA-48's ranges exactly: a slip by one
// at a boundary ('/' 0x2F, '0' 0x30, '?' 0x3F, '@' 0x40, '~' 0x7E) would end a sequence early or run
// it into the text that follows.
TEST(EscapeBytes, EveryByteIsInTheRangeItsClassNames) {
  for (int value = 0; value < 256; ++value) {
    const auto c = static_cast<unsigned char>(value);
    EXPECT_EQ(is_intermediate_byte(c), value >= 0x20 && value <= 0x2f) << value;
    EXPECT_EQ(is_csi_parameter_byte(c), value >= 0x30 && value <= 0x3f) << value;
    EXPECT_EQ(is_csi_final_byte(c), value >= 0x40 && value <= 0x7e) << value;
    EXPECT_EQ(is_csi_body_byte(c), is_intermediate_byte(c) || is_csi_parameter_byte(c)) << value;
    EXPECT_LE(is_intermediate_byte(c) + is_csi_parameter_byte(c) + is_csi_final_byte(c), 1) << value;
  }
}

TEST(EscapeBytes, TheSequencesTheProgramWritesReadAsParametersThenAFinalByte) {
  struct Case {
    std::string_view sequence;  // after ESC [
    char final;
  };
  const Case cases[] = {
      {"0;38;5;249m", 'm'}, {"?1049h", 'h'}, {"?25l", 'l'}, {"3;41H", 'H'}, {"2K", 'K'}, {"6~", '~'}, {"A", 'A'},
  };
  for (const Case& c : cases) {
    const std::string_view body = c.sequence.substr(0, c.sequence.size() - 1);
    for (char byte : body) EXPECT_TRUE(is_csi_parameter_byte(static_cast<unsigned char>(byte))) << c.sequence;
    EXPECT_TRUE(is_csi_final_byte(static_cast<unsigned char>(c.final))) << c.sequence;
  }
  EXPECT_EQ(kEsc, '\x1b');
}

}  // namespace
}  // namespace pressby::base
