/*
 * Formats Markdown for a terminal view of a given width and checks the resulting lines, with their
 * escape sequences or as plain text. The early tests pin styles, centring and wrapping on small
 * sources. Later ones check two rules over many widths and random texts: no line is wider than the
 * view, and each recorded width equals a fresh measurement. The last ones use very large texts to
 * bound the time and memory taken, and stop the work through a callback.
 */
#include "reader/format.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formatted_lines.hpp"
#include "reader/frame.hpp"
#include "support/bounded_child.hpp"

namespace pressby {
namespace {

using testing::plain;
using testing::plain_lines;

TEST(MarkdownFormat, EveryLineOfTheTextStaysALine) {
  // Sixteen source lines, none long enough to wrap at 100 columns, give sixteen drawn ones: blank
  // lines, both fences and the table's delimiter row each keep a line of their own.
  const std::string text =
      "Key line\r\n \r\n# Title\r\nprose with __init__ and a*b*c\r\n\r\n- bullet\r\n> quote\r\n---\r\n"
      "```\r\ncode\r\n```\r\n| a | b |\r\n|---|---|\r\n| 1 | 2 |\r\n<p>raw</p>\r\nlast";
  auto lines = plain_lines(format_markdown(text, reader_skin(), 100));
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "Key line");
  EXPECT_EQ(lines[3], "prose with __init__ and a*b*c");
  EXPECT_EQ(lines[14], "<p>raw</p>");
  EXPECT_EQ(lines[15], "last");
}

TEST(MarkdownFormat, EachSkinElementGetsItsStyle) {
  struct Case {
    std::string_view source;
    std::string_view expected;  // part of the first formatted line, escape sequences included
  };
  // Blanks in front of an expected string are the centring in 36 columns: (36 - 3) / 2 = 16 for
  // "Top", and (36 - 5) / 2 = 15 for the five-column table. A fence line is drawn as styled
  // blanks, six here to match "int x;".
  const Case cases[] = {
      {"plain words", "plain words"},
      {"**bold**", "\x1b[0;1;33mbold\x1b[0m"},
      {"*italic*", "\x1b[0;3;35mitalic\x1b[0m"},
      {"~~struck~~", "\x1b[0;9mstruck\x1b[0m"},
      {"`code`", "\x1b[0;38;5;249;48;5;235mcode\x1b[0m"},
      {"```\nint x;\n```", "\x1b[0;38;5;249;48;5;235m      \x1b[0m"},
      {"# Top", "                \x1b[0;1;4;38;5;178mTop\x1b[0m"},
      {"## Second", "\x1b[0;4;38;5;178mSecond\x1b[0m"},
      {"######## Eighth", "\x1b[0;4;38;5;178mEighth\x1b[0m"},
      {"| a |\n|---|", "               \x1b[0;38;5;239m│ a │\x1b[0m"},
      {"- item", "\x1b[0;38;5;240m•\x1b[0m item"},
      {"> said", "\x1b[0;1;38;5;244m▐\x1b[0m said"},
  };
  // A rule fills the whole width inside one pair of escape sequences, so it is compared as a
  // complete line.
  std::string rule = "\x1b[0;38;5;238m";
  for (int i = 0; i < 36; ++i) rule += "―";
  rule += "\x1b[0m";
  EXPECT_EQ(format_markdown("---", reader_skin(), 36).line(0), rule);
  for (const Case& c : cases) {
    auto text = format_markdown(c.source, reader_skin(), 36);
    ASSERT_GT(text.size(), 0u) << c.source;
    EXPECT_NE(text.line(0).find(c.expected), std::string_view::npos)
        << c.source << "\n got: " << ::testing::PrintToString(std::string(text.line(0)));
  }
}

TEST(MarkdownFormat, CodeBlockIsCentredAsOneBlockPaddedToItsWidestLine) {
  auto text = format_markdown("```\nint x;\nreturn x + 1;\n```", reader_skin(), 33);
  auto lines = plain_lines(text);
  ASSERT_EQ(lines.size(), 4u);
  // Widest line 13 columns, (33 - 13) / 2 = 10 columns to its left.
  EXPECT_EQ(lines[1], std::string(10, ' ') + "int x;       ");
  EXPECT_EQ(lines[2], std::string(10, ' ') + "return x + 1;");
  // The opening fence keeps its line as blanks: 10 columns of margin, then the 13 of the block.
  EXPECT_EQ(lines[0], std::string(10, ' ') + std::string(13, ' '));
}

TEST(MarkdownFormat, WrapsAtWordsAndCutsWordsLongerThanALine) {
  struct Case {
    std::string_view source;
    std::uint16_t width;
    std::vector<std::string> lines;
  };
  // Widths are in columns: each Japanese character takes two, so a 5-column line holds two of them
  // and leaves one column free. Wrapped bullet lines are indented by two, and wrapped quote lines
  // repeat the bar. An invalid byte becomes U+FFFD, and an empty source gives no lines at all.
  const Case cases[] = {
      {"alpha beta gamma delta", 10, {"alpha beta", "gamma", "delta"}},
      {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
      {"  indented start", 20, {"  indented start"}},
      {"日本語テキスト", 5, {"日本", "語テ", "キス", "ト"}},
      {"\x1b[32mgreen\x1b[0m word", 10, {"green word"}},
      {"- alpha beta gamma", 10, {"• alpha", "  beta", "  gamma"}},
      {"> alpha beta", 8, {"▐ alpha", "▐ beta"}},
      {"a\tb", 10, {"a   b"}},
      {"bad \xff byte", 20, {"bad \xEF\xBF\xBD byte"}},
      {"", 10, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain_lines(format_markdown(c.source, ReaderSkin{}, c.width)), c.lines) << c.source;
  }
}

TEST(MarkdownFormat, NoLineIsWiderThanTheWidthAndWidthsAreRecorded) {
  const std::string text =
      "# A header long enough to wrap over several lines of the view\n"
      "Some prose with **bold words that wrap** and `inline code` and ~~struck text~~ in it.\n"
      "- a bullet whose text goes on and on past the right edge\n"
      "> > a nested quote that also wraps around\n"
      "| column one | column two is wide |\n|---|---|\n| x | y |\n"
      "```\nsome code line that is longer than the narrow view width\n```\n"
      "supercalifragilisticexpialidocious\n---\n漢字とかなの混じった文章です。";
  // Two columns is the narrowest width tried, just enough for one of the wide characters in the
  // text.
  for (std::uint16_t width : std::initializer_list<std::uint16_t>{2, 3, 7, 19, 40, 119}) {
    auto formatted = format_markdown(text, reader_skin(), width);
    for (std::size_t i = 0; i < formatted.size(); ++i) {
      EXPECT_LE(formatted.width(i), width) << "width " << width << " line " << i;
      // The stored width is measured again from the drawn bytes, so padding or escape sequences
      // counted wrongly show up even when the line fits.
      EXPECT_EQ(formatted.width(i), reader_columns(formatted.line(i))) << "width " << width << " line " << i;
    }
  }
}

TEST(MarkdownFormat, ColoursOfTheTextEndWithTheirLine) {
  // The coloured key line cut inside its green word: the colour must not run into the next rows.
  auto text = format_markdown("\x1b[32mNavigation\x1b[0m: keys", ReaderSkin{}, 8);
  // "Navigation: keys" has 16 columns, so it fills two lines of 8.
  ASSERT_EQ(text.size(), 2u);
  // The reset in the source comes only after "on", on the next line, so the formatter has to add
  // one here.
  EXPECT_EQ(text.line(0), "\x1b[32mNavigati\x1b[0m");
  EXPECT_EQ(text.width(0), 8);
}

TEST(MarkdownFormat, AnyMixOfMarkersFormatsWithinTheWidth) {
  // Pieces that drive every branch of the parser, joined at random (fixed seed).
  const std::string_view pieces[] = {"*",    "**",        "~~",   "`",       "``",   "```",  "|",  "|---|",
                                     "#",    "> ",        "- ",   " ",       "\t",   "\r\n", "\n", "word",
                                     "日本", "e\xCC\x81", "\xff", "\x1b[1m", "\x1b", "_"};
  std::uint32_t seed = 7;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int k = 0; k < 40; ++k) {
      // Unsigned arithmetic wraps at 32 bits by definition, so every run produces the same texts
      // and a failure can be repeated.
      seed = seed * 1664525u + 1013904223u;
      // The low bits of such a generator repeat after short periods; the shift drops the lowest
      // eight before a piece is chosen.
      text += pieces[(seed >> 8) % std::size(pieces)];
    }
    // Widths run from 2 to 31, each used in ten of the 300 rounds.
    auto width = static_cast<std::uint16_t>(2 + round % 30);
    auto formatted = format_markdown(text, reader_skin(), width);
    for (std::size_t i = 0; i < formatted.size(); ++i) {
      // PrintToString escapes control and invalid bytes, so the printed text can be copied into a
      // test of its own.
      ASSERT_LE(formatted.width(i), width) << ::testing::PrintToString(text);
      ASSERT_EQ(formatted.width(i), reader_columns(formatted.line(i))) << ::testing::PrintToString(text);
    }
  }
}

TEST(MarkdownFormat, ReaderColumnsCountColumnsNotBytes) {
  struct Case {
    std::string_view text;
    std::size_t width;
  };
  // Bytes and columns differ in most of these: "e\xCC\x81" is three bytes, an e and a combining
  // accent, but one column, and escape sequences take none.
  const Case cases[] = {
      {"abc", 3}, {"héllo", 5}, {"日本", 4}, {"e\xCC\x81", 1}, {"\x1b[1;33mbold\x1b[0m", 4}, {"•▐―", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(reader_columns(c.text), c.width) << c.text;
}

std::string repeated(std::string_view piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// Texts shaped to make a formatter that rescans go quadratic; each formats in a blink when the
// work is linear and would take minutes otherwise. Each runs in a child that is killed well before that.
TEST(MarkdownFormat, HostileTextsFormatInLinearTime) {
  // The text is a function rather than a string, so each large text is built only in the child
  // that formats it.
  struct Case {
    const char* name;
    std::function<std::string()> text;
    std::function<bool(const std::vector<std::string>&)> expected;
  };
  const Case cases[] = {
      {"200,000 emphasis openers that never close", [] { return repeated("*a ", 200000); },
       [](const std::vector<std::string>& lines) {
         // Forty "*a " to a 119-column line, broken at the blank.
         return lines.size() == 5000 && lines[0] == repeated("*a ", 40).substr(0, 119);
       }},
      {"one 150,000-column cell above 30,000 short rows",
       [] { return "|" + std::string(150000, 'x') + "|\n|-|\n" + repeated("|a|\n", 30000); },
       [](const std::vector<std::string>& lines) {
         // The header's border, then 1,261 lines of its cell and as many of the rule under it; every
         // short row takes two lines, its closing border wrapped away by the padding.
         return lines[0] == "│" && lines[1] == std::string(119, 'x') && lines.back() == "│" &&
                lines[lines.size() - 2] == "│ a" && lines.size() == 1 + 1261 + 1261 + 30000 * 2;
       }},
      {"code spans of 1,500 different lengths, none closed",
       [] {
         // The runs add up to 1500 * 1501 / 2 = 1,125,750 backticks. Searching all the text that
         // follows for a closing run, once for each opener, would read it some 1,500 times.
         std::string text;
         for (std::size_t k = 1; k <= 1500; ++k) text += std::string(k, '`') + "a ";
         return text;
       },
       [](const std::vector<std::string>& lines) { return lines[0].starts_with("`a ``a ```a "); }},
      {"a header row of 100,000 columns above 20,000 one-cell rows",
       [] { return repeated("|a", 100000) + "|\n" + repeated("|-", 100000) + "|\n" + repeated("b|\n", 20000); },
       // Drawn in full that would be 20,000 rows of 300,000 columns: the table shows as its lines.
       [](const std::vector<std::string>& lines) { return lines.back() == "b|"; }},
      {"nested emphasis of every kind, over and over",
       [] { return repeated("~~a **b *c* d** e~~ *f **g ~~h~~ i** j* ", 20000); },
       [](const std::vector<std::string>& lines) { return lines[0].starts_with("a b c d e f g h i j a b"); }},
  };
  for (const Case& c : cases) {
    const auto outcome = testing::run_in_child(
        [&] {
          const std::string text = c.text();
          if (!c.expected(plain_lines(format_markdown(text, ReaderSkin{}, 119)))) {
            // The check runs in the child, so a wrong result is passed on as an exception, which
            // makes the outcome something other than "ok" in the parent.
            throw std::runtime_error("unexpected lines");
          }
        },
        testing::ChildLimits{.wall_clock = std::chrono::seconds(30)});
    EXPECT_EQ(testing::describe(outcome), "ok") << c.name << "\n" << outcome.output.substr(0, 2000);
  }
}

TEST(MarkdownFormat, ATextOfRulesTakesNoMoreRoomThanItsLines) {
  // 200,000 rules of 119 columns would be 70 MB drawn one by one; they share one line's bytes.
  auto formatted = format_markdown(repeated("---\n", 200000), reader_skin(), 119);
  ASSERT_EQ(formatted.size(), 200000u);
  EXPECT_EQ(formatted.line(199999), formatted.line(0));
  EXPECT_EQ(plain(formatted.line(0)), repeated("―", 119));
  // Eight mebibytes leave about 42 bytes for each line, far less than the 357 bytes that the 119
  // bars of one rule take.
  EXPECT_LT(formatted.memory_bytes(), std::size_t{8} << 20);
}

TEST(MarkdownFormat, EveryLineOfALongTextKeepsItsOwnBytes) {
  // 200,000 styled lines take several mebibytes: each must still draw its own line, the last ones
  // as the first.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "**line** " + std::to_string(i) + "\n";
  auto formatted = format_markdown(text, reader_skin(), 80);
  ASSERT_EQ(formatted.size(), 200000u);
  // Shows that the text is large enough for the test: 18 bytes of styled word and blank on each
  // line, plus the digits, come to 4,688,890 bytes, above the 4,194,304 of four mebibytes.
  EXPECT_GT(formatted.memory_bytes(), std::size_t{4} << 20);
  for (std::size_t i = 0; i < formatted.size(); ++i) {
    const std::string expected = "\x1b[0;1;33mline\x1b[0m " + std::to_string(i);
    ASSERT_EQ(formatted.line(i), expected) << "line " << i;
    ASSERT_EQ(formatted.width(i), reader_columns(expected)) << "line " << i;
  }
}

TEST(MarkdownFormat, AnInterruptStopsTheFormattingEarly) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "line " + std::to_string(i) + "\n";
  int asked = 0;
  // The count goes up from 0, so the answer is always false: this callback never interrupts and
  // only records that it was asked.
  auto whole = format_markdown(text, ReaderSkin{}, 80, [&] { return ++asked < 0; });
  EXPECT_FALSE(whole.interrupted());
  EXPECT_EQ(whole.size(), 100000u);
  EXPECT_GT(asked, 0);
  auto stopped = format_markdown(text, ReaderSkin{}, 80, [] { return true; });
  EXPECT_TRUE(stopped.interrupted());
  // Some lines may be finished before the first question, so the bound is a tenth of the text, not
  // zero.
  EXPECT_LT(stopped.size(), 10000u);
  // Also within one long line, before any of its lines is drawn.
  auto within = format_markdown(repeated("word ", 1000000), ReaderSkin{}, 80, [] { return true; });
  EXPECT_TRUE(within.interrupted());
  // The single source line is five million bytes long, so asking only between source lines would
  // come too late.
  EXPECT_EQ(within.size(), 0u);
}

}  // namespace
}  // namespace pressby
