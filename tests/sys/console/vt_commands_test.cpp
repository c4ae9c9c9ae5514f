// The escape sequences the program draws with, read back as console operations: the table the Windows
// console's own calls carry out when it does not take escape sequences. Runs on Linux and under wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "sys/console/vt_commands.hpp"

namespace pressby::sys {
namespace {

std::string part_name(ClearPart part) {
  switch (part) {
    case ClearPart::ToEnd:
      return "end";
    case ClearPart::ToStart:
      return "start";
    case ClearPart::Whole:
      return "whole";
  }
  return "?";
}

// One operation as a short word, so a table row reads like the screen change it makes.
std::string describe(const ConsoleOp& op) {
  using namespace console_op;
  if (const auto* o = std::get_if<Text>(&op)) return "text(" + o->utf8 + ")";
  if (const auto* o = std::get_if<MoveRows>(&op)) return "rows(" + std::to_string(o->rows) + ")";
  if (const auto* o = std::get_if<MoveColumns>(&op)) return "columns(" + std::to_string(o->columns) + ")";
  if (const auto* o = std::get_if<ToColumn>(&op)) return "column(" + std::to_string(o->column) + ")";
  if (const auto* o = std::get_if<ToCell>(&op)) {
    return "cell(" + std::to_string(o->row) + "," + std::to_string(o->column) + ")";
  }
  if (const auto* o = std::get_if<ClearLine>(&op)) return "clear-line(" + part_name(o->part) + ")";
  if (const auto* o = std::get_if<ClearScreen>(&op)) return "clear-screen(" + part_name(o->part) + ")";
  if (const auto* o = std::get_if<ShowCursor>(&op)) return o->visible ? "cursor(shown)" : "cursor(hidden)";
  if (const auto* o = std::get_if<SecondScreen>(&op)) return o->active ? "second(on)" : "second(off)";
  const TextStyle& s = std::get<SetStyle>(op).style;
  std::string out = "style(";
  if (s.foreground) out += "fg" + std::to_string(*s.foreground) + " ";
  if (s.background) out += "bg" + std::to_string(*s.background) + " ";
  if (s.bold) out += "bold ";
  if (s.dim) out += "dim ";
  if (s.underline) out += "underline ";
  if (s.reverse) out += "reverse ";
  if (out.back() == ' ') out.pop_back();
  return out + ")";
}

// The operations as one line; neighbouring texts are joined, since where a text run is cut does not
// change what the console shows.
std::string describe_all(const std::vector<ConsoleOp>& ops) {
  std::vector<ConsoleOp> joined;
  for (const ConsoleOp& op : ops) {
    const auto* text = std::get_if<console_op::Text>(&op);
    auto* last = joined.empty() ? nullptr : std::get_if<console_op::Text>(&joined.back());
    if (text && last) {
      last->utf8 += text->utf8;
    } else {
      joined.push_back(op);
    }
  }
  std::string out;
  for (const ConsoleOp& op : joined) out += (out.empty() ? "" : " ") + describe(op);
  return out;
}

std::string translate(std::string_view bytes) {
  VtTranslator translator;
  std::vector<ConsoleOp> ops;
  translator.feed(bytes, ops);
  return describe_all(ops);
}

// A style from the words describe() uses: "fg3 bg1 bold dim underline reverse".
TextStyle style_of(std::string_view words) {
  TextStyle style;
  while (!words.empty()) {
    const std::size_t end = std::min(words.find(' '), words.size());
    const std::string_view word = words.substr(0, end);
    words.remove_prefix(std::min(end + 1, words.size()));
    if (word.starts_with("fg")) style.foreground = static_cast<std::uint8_t>(std::stoi(std::string(word.substr(2))));
    if (word.starts_with("bg")) style.background = static_cast<std::uint8_t>(std::stoi(std::string(word.substr(2))));
    style.bold = style.bold || word == "bold";
    style.dim = style.dim || word == "dim";
    style.underline = style.underline || word == "underline";
    style.reverse = style.reverse || word == "reverse";
  }
  return style;
}

TEST(VtTranslator, TurnsTheProgramsSequencesIntoConsoleOperations) {
  struct Case {
    std::string_view bytes;
    std::string_view ops;
  };
  const Case cases[] = {
      // The spinner's line.
      {"\x1b[2K\x1b[0G\xe2\xa0\x8b Fetching", "clear-line(whole) column(0) text(\xe2\xa0\x8b Fetching)"},
      // A prompt going back over its last frame, and placing the cursor after the filter.
      {"\r\x1b[3A\x1b[J", "text(\r) rows(-3) clear-screen(end)"},
      {"\x1b[2A\r\x1b[42C", "rows(-2) text(\r) columns(42)"},
      {"line one\r\nline two", "text(line one\r\nline two)"},
      // The reader's rows, its resize and its screen.
      {"\x1b[12;41Hword", "cell(11,40) text(word)"},
      {"\x1b[H\x1b[;5H", "cell(0,0) cell(0,4)"},
      {"\x1b[2J", "clear-screen(whole)"},
      {"\x1b[?1049h\x1b[?25l", "second(on) cursor(hidden)"},
      {"\x1b[?25h\x1b[?1049l", "cursor(shown) second(off)"},
      {"\x1b[?25;1049h", "cursor(shown) second(on)"},
      // Colours: the key line, the menus, the marks, the reader's skin.
      {"\x1b[32mNavigation\x1b[0m", "style(fg2) text(Navigation) style()"},
      {"\x1b[92m?\x1b[0m \x1b[96m>\x1b[0m", "style(fg10) text(?) style() text( ) style(fg14) text(>) style()"},
      {"\x1b[31m\xc3\x97\x1b[0m", "style(fg1) text(\xc3\x97) style()"},
      {"\x1b[0;1;33mB", "style(fg3 bold) text(B)"},
      {"\x1b[0;38;5;249;48;5;235mcode", "style(fg7 bg0) text(code)"},
      {"\x1b[0;4;38;5;178mTitle", "style(fg11 underline) text(Title)"},
      {"\x1b[0;38;2;255;0;0m", "style(fg9)"},
      {"\x1b[1m\x1b[2m\x1b[22m", "style(bold) style(bold dim) style()"},
      {"\x1b[7;4m\x1b[27;24m", "style(underline reverse) style()"},
      {"\x1b[34;45m\x1b[39m\x1b[49m", "style(fg4 bg5) style(bg5) style()"},
      {"\x1b[97;107m", "style(fg15 bg15)"},
      {"\x1b[1m\x1b[m", "style(bold) style()"},
      // Counts: none or 0 mean one.
      {"\x1b[A\x1b[0B\x1b[C\x1b[3D", "rows(-1) rows(1) columns(1) columns(-3)"},
      {"\x1b[G\x1b[7G", "column(0) column(6)"},
      {"\x1b[K\x1b[1K\x1b[2K\x1b[1J\x1b[3J",
       "clear-line(end) clear-line(start) clear-line(whole) "
       "clear-screen(start) clear-screen(whole)"},
      // What the program never writes is dropped, never printed.
      {"a\x1b[6nb", "text(ab)"},
      {"a\x1b]0;title\x07"
       "b",
       "text(ab)"},
      {"a\x1b]0;title\x1b\\b", "text(ab)"},
      {"a\x1b(Bb", "text(ab)"},
      {"a\x1b[>4;2mb", "text(ab)"},
      {"a\x1b[?2004hb", "text(ab)"},
      {"a\x07\x7f\x01"
       "b",
       "text(ab)"},
      {"\tx\by", "text(\tx\by)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(translate(c.bytes), c.ops) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(VtTranslator, AWriteMaySplitASequenceOrACharacterAnywhere) {
  const std::string stream =
      "\x1b[2K\x1b[0G\xf0\x9f\x8c\x8d Fetching \xe2\x9c\x94\r\n\x1b[?1049h\x1b[?25l\x1b[3;41H"
      "\x1b[0;38;5;249;48;5;235mcode\x1b[0m \xc3\xa9t\xc3\xa9\x1b]0;t\x1b\\\x1b[2A\x1b[J\x1b[?25h\x1b[?1049l";
  const std::string whole = translate(stream);
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    VtTranslator translator;
    std::vector<ConsoleOp> ops;
    translator.feed(std::string_view(stream).substr(0, cut), ops);
    translator.feed(std::string_view(stream).substr(cut), ops);
    EXPECT_EQ(describe_all(ops), whole) << "cut at " << cut;
    // The console gets whole characters only, never half of one.
    for (const ConsoleOp& op : ops) {
      if (const auto* text = std::get_if<console_op::Text>(&op)) {
        EXPECT_EQ(base::complete_utf8_prefix(text->utf8), text->utf8.size()) << "cut at " << cut;
      }
    }
  }
}

TEST(VtTranslator, KeepsTheStyleAcrossWrites) {
  VtTranslator translator;
  std::vector<ConsoleOp> ops;
  translator.feed("\x1b[1m", ops);
  translator.feed("\x1b[31m", ops);
  EXPECT_EQ(describe(ops.back()), "style(fg1 bold)");
  EXPECT_EQ(translator.style(), style_of("fg1 bold"));
}

TEST(ConsoleColours, PaletteColoursBecomeTheNearestConsoleColour) {
  struct Case {
    int index;
    int console;
  };
  // The reader's skin: code grey on near-black, gold headers and thumb, grey bullets and rules.
  const Case cases[] = {{2, 2}, {15, 15}, {249, 7}, {235, 0}, {178, 11}, {240, 8}, {196, 9}, {21, 12}, {46, 10}};
  for (const Case& c : cases) EXPECT_EQ(nearest_console_color(c.index), c.console) << c.index;
}

TEST(ConsoleColours, StylesBecomeConsoleAttributeWords) {
  struct Case {
    std::string_view style;
    std::uint16_t defaults;
    std::uint16_t word;
  };
  const Case cases[] = {
      {"", 0x07, 0x07},
      {"", 0x1e, 0x1e},  // the console's own colours, yellow on blue
      {"fg2", 0x07, 0x02},
      {"fg1", 0x07, 0x04},
      {"fg3", 0x07, 0x06},
      {"fg4", 0x07, 0x01},
      {"fg10", 0x07, 0x0a},
      {"fg14", 0x07, 0x0b},
      {"fg2", 0x1e, 0x12},  // a foreground keeps the console's background
      {"fg7 bg0", 0x1e, 0x07},
      {"bold", 0x07, 0x0f},
      {"fg3 bold", 0x07, 0x0e},
      {"dim", 0x07, 0x08},
      {"fg11 dim", 0x07, 0x06},
      {"reverse", 0x07, 0x70},
      {"fg1 bg6 reverse", 0x07, 0x43},
      {"underline", 0x07, 0x8007},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console_attributes(style_of(c.style), c.defaults), c.word) << c.style << " over " << c.defaults;
  }
}

}  // namespace
}  // namespace pressby::sys
