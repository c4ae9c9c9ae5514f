#include <gtest/gtest.h>

#include <cctype>
#include <string_view>

#include "core/ascii.hpp"

namespace pressby {
namespace {

// Every byte, against the C library in the "C" locale (the test never changes it): the three
// white-space sets nest, and only ASCII capitals change case.
TEST(Ascii, ClassesAndCaseAgreeWithTheCLocaleForEveryByte) {
  for (int value = 0; value < 256; ++value) {
    const char c = static_cast<char>(value);
    const bool c_space = std::isspace(value) != 0;
    EXPECT_EQ(is_c_space(c), c_space) << value;
    EXPECT_EQ(is_html_space(c), c_space && c != '\v') << value;
    EXPECT_EQ(is_blank(c), c == ' ' || c == '\t') << value;
    EXPECT_EQ(is_ascii_alpha(c), std::isalpha(value) != 0) << value;
    EXPECT_EQ(is_ascii_digit(c), std::isdigit(value) != 0) << value;
    EXPECT_EQ(ascii_lower(c), static_cast<char>(std::tolower(value))) << value;
  }
}

TEST(Ascii, CaseBlindComparisonFoldsOnlyAsciiLetters) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"SCRIPT", "script", true},
      {"Content-Type", "content-TYPE", true},
      {"script", "scripts", false},
      {"[", "{", false},                // 0x5B and 0x7B differ by the case bit but are no letters
      {"@", "`", false},                // nor are 0x40 and 0x60
      {"\xC3\x89", "\xC3\xA9", false},  // É and é: UTF-8 is left alone
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(equals_ignoring_ascii_case(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
  EXPECT_EQ(ascii_lowered("MiXeD \xC3\x89t\xC3\xA9 42"), "mixed \xC3\x89t\xC3\xA9 42");
}

}  // namespace
}  // namespace pressby
