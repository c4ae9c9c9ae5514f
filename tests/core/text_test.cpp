#include <gtest/gtest.h>

#include "core/failure.hpp"
#include "core/text.hpp"

namespace pressby {
namespace {

TEST(ColorPolicy, ForceWinsThenNoColorThenClicolorThenTerminal) {
  struct Case {
    Env env;
    bool tty;
    bool color;
  };
  const Case cases[] = {
      {{}, true, true},
      {{}, false, false},
      {{{"NO_COLOR", ""}}, true, false},
      {{{"NO_COLOR", "1"}}, true, false},
      {{{"CLICOLOR", "0"}}, true, false},
      {{{"CLICOLOR", "1"}}, false, false},
      {{{"CLICOLOR", "1"}}, true, true},
      {{{"CLICOLOR_FORCE", "1"}}, false, true},
      {{{"CLICOLOR_FORCE", ""}}, false, true},
      {{{"CLICOLOR_FORCE", "0"}}, true, true},
      {{{"CLICOLOR_FORCE", "0"}}, false, false},
      {{{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "1"}}, false, true},
      {{{"CLICOLOR_FORCE", "0"}, {"NO_COLOR", "1"}}, true, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(decide_color(cases[i].env, cases[i].tty), cases[i].color) << "case " << i;
  }
}

TEST(Paint, WrapsTextInSgrAndResetOnlyWhenOn) {
  EXPECT_EQ(paint("title", Color::Blue, true), "\x1b[34mtitle\x1b[0m");
  EXPECT_EQ(paint("->", Color::BrightGreen, true), "\x1b[92m->\x1b[0m");
  EXPECT_EQ(paint("title", Color::Blue, false), "title");
}

TEST(StripControls, RemovesEscapeAndOtherControlsButKeepsTabAndLineBreaks) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a\tb\r\nc", "a\tb\r\nc"},
      {"\x1b]0;pwned\x07title", "]0;pwnedtitle"},
      {"red\x1b[31m!", "red[31m!"},
      {"bell\x07 and \x7f del", "bell and  del"},
      {"c1 \xc2\x9b"
       "31m",
       "c1 31m"},
      {"caf\xc3\xa9 \xc2\xa0nbsp", "caf\xc3\xa9 \xc2\xa0nbsp"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_controls(c.in), c.out);
}

TEST(ValidUtf8, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"ascii", "ascii"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xff", "\xef\xbf\xbd"},
      {"a\xc3", "a\xef\xbf\xbd"},
      {"\xe2\x82x", "\xef\xbf\xbdx"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf0\x9f\x90\xa2", "\xf0\x9f\x90\xa2"},
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_valid_utf8(c.in), c.out);
}

TEST(FatalStop, CarriesMessageCauseAndSourceLocation) {
  try {
    fatal("Failed to get response", "connection refused");
    FAIL();
  } catch (const FatalError& error) {
    EXPECT_EQ(error.message(), "Failed to get response: connection refused");
    std::string line = format_fatal(error);
    EXPECT_NE(line.find("Failed to get response: connection refused"), std::string::npos);
    EXPECT_NE(line.find("tests/core/text_test.cpp:"), std::string::npos) << line;
  }
  EXPECT_THROW(require(std::optional<int>{}), FatalError);
  EXPECT_EQ(require(std::optional<int>{4}), 4);
  EXPECT_THROW((require_ok(std::expected<int, Error>(std::unexpected(Error{"x"})))), FatalError);
}

}  // namespace
}  // namespace pressby
