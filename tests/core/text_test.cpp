/*
 * Pins down the helpers that prepare text for a terminal and the calls that stop the program with
 * an error. Most tests walk a table of input and expected output and use EXPECT, so one bad row
 * does not hide the rows after it. The tests share no state and can run in any order. The three
 * cleaners differ in scope: one drops control characters, one also folds text onto a single line,
 * and one repairs broken UTF-8.
 */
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
  // CLICOLOR_FORCE counts when present with any value but "0", even empty; "0" acts as if it were
  // unset, so the later rules decide. NO_COLOR counts even when empty. CLICOLOR=1 forces nothing:
  // without a terminal the answer is still false.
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

// SGR 34 is blue and 92 bright green; the closing 0 resets all attributes, so colour cannot leak
// into what is printed next.
TEST(Paint, WrapsTextInSgrAndResetOnlyWhenOn) {
  EXPECT_EQ(paint("title", Color::Blue, true), "\x1b[34mtitle\x1b[0m");
  EXPECT_EQ(paint("->", Color::BrightGreen, true), "\x1b[92m->\x1b[0m");
  EXPECT_EQ(paint("title", Color::Blue, false), "title");
}

TEST(StripControls, RemovesEscapeAndOtherControlsButKeepsTabAndLineBreaks) {
  struct Case {
    std::string_view in, out;
  };
  // Only the control character goes, not the sequence it introduces: ESC [31m leaves "[31m" behind
  // as harmless-looking text. A C1 control is the two-byte form C2 9B and goes whole, while C2 A0,
  // a no-break space, stays. That literal is split because a hex escape would otherwise swallow
  // the digits "31".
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

// One-line fields: breaks and tabs cannot start or overwrite a line, bidi controls cannot reorder it.
TEST(OneLine, TurnsEachRunOfBreaksIntoOneBlankAndDropsBidiControls) {
  struct Case {
    std::string_view in, out;
  };
  // Ordinary spaces are not part of a run: "a \n b" keeps both of its own and gains one for the
  // break, three in all. Runs at either end still become a blank, as nothing is trimmed. A cut-off
  // UTF-8 sequence passes through unchanged.
  const Case cases[] = {
      {"", ""},
      {"plain title", "plain title"},
      // A carriage return would move the cursor back and let the rest overwrite the start.
      {"https://evil.example/x.sh\r-> https://go.dev/dl/", "https://evil.example/x.sh -> https://go.dev/dl/"},
      // A line feed would forge a line of its own.
      {"Failed to get response: http://a/x\npressby: fatal: forged",
       "Failed to get response: http://a/x pressby: fatal: forged"},
      {"Title\r\nsecond line", "Title second line"},
      {"a\r\n\t\r\nb", "a b"},
      {"a\nb\tc\rd", "a b c d"},
      {"trailing\n", "trailing "},
      {"\tleading", " leading"},
      {"a \n b", "a   b"},
      {"para\u2028graph\u2029end", "para graph end"},
      // Right-to-left override: "exe.gpj" would read as "jpg.exe".
      {"https://evil.example/\u202egpj.exe", "https://evil.example/gpj.exe"},
      {"\u202a1\u202b2\u202c3\u202d4\u202e5", "12345"},
      {"\u2066a\u2067b\u2068c\u2069", "abc"},
      {"x\u200ey\u200fz\u061c!", "xyz!"},
      // Controls between breaks belong to the same run.
      {"a\n\u202e\x1b\rb", "a b"},
      {"\x1b[31mred\x07 \xc2\x9b", "[31mred "},
      // Neighbours of the dropped ranges, joiners and right-to-left letters stay.
      {"\u200d\u2027\u202f\u2065\u206a\u061b", "\u200d\u2027\u202f\u2065\u206a\u061b"},
      {"\u05e9\u05dc\u05d5\u05dd caf\u00e9 \u00a0", "\u05e9\u05dc\u05d5\u05dd caf\u00e9 \u00a0"},
      {"cut \xe2\x80", "cut \xe2\x80"},
  };
  // PrintToString escapes the control characters, so a failing row stays readable in the log.
  for (const auto& c : cases) EXPECT_EQ(one_line(c.in), c.out) << testing::PrintToString(std::string(c.in));
}

TEST(ValidUtf8, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    std::string_view in, out;
  };
  // A cut-off but so far valid prefix becomes one U+FFFD: E2 82 before "x" gives a single mark.
  // Bytes that cannot continue each get their own: after ED the byte A0 is not allowed, as it
  // would encode a surrogate, so ED A0 80 gives three. C0 can never start a character, so C0 AF
  // gives two.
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
    // Reached only if fatal returns, which would otherwise let the test pass without checking
    // anything.
    FAIL();
  } catch (const FatalError& error) {
    EXPECT_EQ(error.message(), "Failed to get response: connection refused");
    std::string line = format_fatal(error);
    EXPECT_NE(line.find("Failed to get response: connection refused"), std::string::npos);
    // The location must be that of the call above, not of the helper that throws. The match relies
    // on the compiler being given a path that ends this way.
    EXPECT_NE(line.find("tests/core/text_test.cpp:"), std::string::npos) << line;
  }
  EXPECT_THROW(require(std::optional<int>{}), FatalError);
  EXPECT_EQ(require(std::optional<int>{4}), 4);
  EXPECT_THROW((require_ok(std::expected<int, Error>(std::unexpected(Error{"x"})))), FatalError);
}

}  // namespace
}  // namespace pressby
