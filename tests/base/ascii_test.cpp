#include "base/ascii.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string_view>

namespace pressby::base {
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
    EXPECT_EQ(is_ascii_alnum(c), std::isalnum(value) != 0) << value;
    EXPECT_EQ(is_ascii_hex_digit(c), std::isxdigit(value) != 0) << value;
    EXPECT_EQ(is_ascii_control(static_cast<unsigned char>(value)), std::iscntrl(value) != 0) << value;
    EXPECT_EQ(is_ascii_printable(static_cast<unsigned char>(value)), std::isprint(value) != 0) << value;
    EXPECT_EQ(ascii_lower(c), static_cast<char>(std::tolower(value))) << value;
    EXPECT_EQ(ascii_upper(c), static_cast<char>(std::toupper(value))) << value;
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
  EXPECT_EQ(ascii_uppered("MiXeD \xC3\xA9t\xC3\xA9 42"), "MIXED \xC3\xA9T\xC3\xA9 42");
}

TEST(Ascii, CaseBlindPrefixNeedsTheWholePrefix) {
  struct Case {
    std::string_view text;
    std::string_view prefix;
    bool starts;
  };
  const Case cases[] = {
      {"UTF-16LE", "utf-16", true},
      {"utf-16", "UTF-16", true},
      {"UTF-1", "UTF-16", false},
      {"Location: x", "location", true},
      {"", "", true},
      {"x", "", true},
      {"UCS-4", "UTF-", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(starts_with_ignoring_ascii_case(c.text, c.prefix), c.starts) << c.text << " / " << c.prefix;
  }
}

}  // namespace
}  // namespace pressby::base
