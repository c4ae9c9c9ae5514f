#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "core/text.hpp"
#include "reader/markdown.hpp"
#include "reader/reader_state.hpp"
#include "support/bounded_child.hpp"

namespace pressby {
namespace {

using tui::Key;
using tui::KeyCode;
using tui::Size;

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

Key ch(std::string_view c) { return {KeyCode::Char, std::string(c)}; }

TEST(ReaderArea, WideTerminalsGetACentredAreaOf120Columns) {
  struct Case {
    Size size;
    Area area;
  };
  const Case cases[] = {
      {{80, 24}, {0, 0, 80, 24}},    {{120, 30}, {0, 0, 120, 30}},  {{121, 30}, {0, 0, 120, 30}},
      {{122, 30}, {1, 0, 120, 30}},  {{200, 50}, {40, 0, 120, 50}},  // columns 40 to 159, the scrollbar in 159
      {{201, 50}, {40, 0, 120, 50}}, {{1, 1}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(view_area(c.size), c.area) << c.size.cols << "x" << c.size.rows;
}

TEST(ReaderScroll, StaysBetweenTheTopAndTheLastFullPage) {
  struct Case {
    std::size_t position;
    long long n;
    std::size_t count, height;
    std::size_t expected;
  };
  const Case cases[] = {
      {0, 1, 5, 10, 0},                              // text fits: never scrolls
      {0, 10, 10, 10, 0},                            // exactly fits
      {0, 1, 100, 10, 1},                            // j
      {90, 1, 100, 10, 90},                          // j at the end changes nothing
      {85, 10, 100, 10, 90},                         // J near the end stops with the last line on the bottom row
      {0, 10, 100, 10, 10},                          // J
      {0, -1, 100, 10, 0},                           // k at the top changes nothing
      {5, -10, 100, 10, 0},                          // K from less than a page goes to the top
      {30, -10, 100, 10, 20}, {95, 1, 100, 10, 90},  // past the end after the area grew: back to the last full page
      {95, -1, 100, 10, 94},  {3, std::numeric_limits<long long>::min(), 100, 10, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scroll_by(c.position, c.n, c.count, c.height), c.expected)
        << c.position << " by " << c.n << " over " << c.count << " in " << c.height;
  }
}

TEST(ReaderScrollbar, ThumbRowsFollowTheirArithmetic) {
  struct Case {
    std::size_t height, position, count;
    std::optional<Thumb> thumb;
  };
  const Case cases[] = {
      {10, 0, 10, std::nullopt},  // fits: no scrollbar
      {10, 0, 5, std::nullopt},   {10, 0, 100, Thumb{0, 1}},
      {10, 5, 100, Thumb{1, 2}},                                // H*S < C with S > 0: the thumb leaves the top row
      {10, 50, 100, Thumb{5, 6}}, {10, 90, 100, Thumb{9, 10}},  // end on screen: no clamp
      {20, 0, 30, Thumb{0, 13}},  {20, 5, 30, Thumb{3, 16}},
      {20, 9, 30, Thumb{6, 18}},  // clamped to H - 2 before the end
      {10, 0, 11, Thumb{0, 8}},   {10, 1, 11, Thumb{1, 10}},
      {3, 0, 4, Thumb{0, 2}},     // H <= 3: no clamp
      {5, 94, 100, Thumb{4, 4}},  // H - 2 is above T: at least T
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scrollbar_thumb(c.height, c.position, c.count), c.thumb)
        << "H=" << c.height << " S=" << c.position << " C=" << c.count;
  }
}

ReaderSkin plain_bar_skin() {
  ReaderSkin skin;
  skin.scrollbar_track = {"|", {}};
  skin.scrollbar_thumb = {"#", {}};
  return skin;
}

TEST(ReaderFrame, DrawsEveryRowPaddedAndBlankBelowTheText) {
  auto lines = format_markdown("ab\ncd", ReaderSkin{}, 5);
  EXPECT_EQ(render_frame(lines, Area{2, 1, 6, 3}, 0, plain_bar_skin()),
            "\x1b[2;3Hab    \x1b[3;3Hcd    \x1b[4;3H      ");
}

TEST(ReaderFrame, ScrollbarTakesTheLastColumnWhenTheTextDoesNotFit) {
  auto lines = format_markdown("a\nb\nc\nd\ne\nf", ReaderSkin{}, 3);
  // H=4, C=6: at S=0 the thumb covers rows 0 to 0 + 16/6 = 2, clamped to H - 2 = 2.
  EXPECT_EQ(render_frame(lines, Area{0, 0, 4, 4}, 0, plain_bar_skin()),
            "\x1b[1;1Ha  #\x1b[2;1Hb  #\x1b[3;1Hc  #\x1b[4;1Hd  |");
  EXPECT_EQ(render_frame(lines, Area{0, 0, 4, 4}, 2, plain_bar_skin()),
            "\x1b[1;1Hc  |\x1b[2;1Hd  #\x1b[3;1He  #\x1b[4;1Hf  #");
  auto styled = render_frame(lines, Area{0, 0, 4, 4}, 0, reader_skin());
  EXPECT_NE(styled.find("\x1b[0;38;5;178m▐\x1b[0m"), std::string::npos);
  EXPECT_NE(styled.find("\x1b[0;38;5;237m▐\x1b[0m"), std::string::npos);
}

TEST(ReaderState, KeysScrollAndLeaveAsBound) {
  struct Step {
    Key key;
    std::size_t position;
    bool leaves;
  };
  // 100 lines in 10 rows: the last full page starts at line 90. a asks for a switch (below) and
  // scrolls nothing.
  const Step steps[] = {
      {ch("j"), 1, false},
      {{KeyCode::Down, ""}, 2, false},
      {ch("J"), 12, false},
      {{KeyCode::PageDown, ""}, 22, false},
      {ch("k"), 21, false},
      {{KeyCode::Up, ""}, 20, false},
      {ch("K"), 10, false},
      {{KeyCode::PageUp, ""}, 0, false},
      {{KeyCode::PageUp, ""}, 0, false},
      {{KeyCode::CtrlC, ""}, 0, false},
      {ch("c"), 0, false},
      {ch("a"), 0, false},
      {ch("A"), 0, false},
      {{KeyCode::Home, ""}, 0, false},
      {{KeyCode::Enter, ""}, 0, false},
      {ch("q"), 0, true},
      {ch("Q"), 0, true},
      {{KeyCode::Esc, ""}, 0, true},
  };
  ReaderState state(numbered_lines(100), ReaderSkin{}, {80, 10});
  for (const Step& s : steps) {
    auto action = state.on_key(s.key);
    EXPECT_EQ(state.position(), s.position) << s.key.text << " " << static_cast<int>(s.key.code);
    EXPECT_EQ(action == ReaderState::Action::Leave, s.leaves) << s.key.text << " " << static_cast<int>(s.key.code);
  }
  for (int i = 0; i < 20; ++i) state.on_key(ch("J"));
  EXPECT_EQ(state.position(), 90u);
}

TEST(ReaderState, AAsksForASwitchAndTheNewTextStartsAtTheTop) {
  ReaderState state(numbered_lines(100), ReaderSkin{}, {80, 10});
  state.scroll(30);
  EXPECT_EQ(state.on_key(ch("a")), ReaderState::Action::Switch);
  EXPECT_EQ(state.on_key(ch("A")), ReaderState::Action::Stay);
  EXPECT_EQ(state.position(), 30u);  // the caller decides what a switch shows

  state.replace_text([] { return numbered_lines(40); });
  EXPECT_EQ(state.position(), 0u);
  EXPECT_EQ(state.lines().size(), 40u);
  EXPECT_EQ(state.lines().line(0), "line 1");
  state.on_key(ch("J"));
  EXPECT_EQ(state.position(), 10u);

  // Back to a text that fits: it never scrolls.
  state.replace_text([] { return std::string("one\r\ntwo\r\n"); });
  EXPECT_EQ(state.lines().size(), 2u);
  state.on_key(ch("j"));
  EXPECT_EQ(state.position(), 0u);
}

TEST(ReaderState, ResizeToANewWidthReturnsToTheTop) {
  ReaderState state(numbered_lines(100), ReaderSkin{}, {80, 10});
  state.scroll(30);

  state.on_resize({80, 12});  // height only: position kept
  EXPECT_EQ(state.position(), 30u);
  EXPECT_EQ(state.area(), (Area{0, 0, 80, 12}));

  state.on_resize({80, 12});  // same area: nothing changes
  EXPECT_EQ(state.position(), 30u);

  state.on_resize({200, 12});  // the area is now 120 wide
  EXPECT_EQ(state.position(), 0u);
  EXPECT_EQ(state.area(), (Area{40, 0, 120, 12}));

  state.scroll(5);
  state.on_resize({210, 12});  // moved right, still 120 wide: position kept
  EXPECT_EQ(state.position(), 5u);
  EXPECT_EQ(state.area().left, 45);
}

TEST(ReaderState, FormatsForTheAreaWidthLessTheScrollbarColumn) {
  const std::string long_line(70, 'x');
  ReaderState state(long_line + "\n" + numbered_lines(30), ReaderSkin{}, {80, 10});
  EXPECT_EQ(state.lines().size(), 31u);
  state.on_resize({50, 10});
  EXPECT_EQ(state.lines().size(), 32u);  // 70 columns wrap at 49
  EXPECT_EQ(state.lines().width(0), 49);
}

TEST(ReaderState, KeyLineIsTheFirstRowAndScrollsAway) {
  ReaderState state(reader_text(key_line(false), numbered_lines(50)), reader_skin(), {100, 10});
  auto first = state.frame();
  EXPECT_NE(first.find("\x1b[1;1HNavigation: k up, j down, K pageup, J pagedown Exit: Esc and q"), std::string::npos);
  // Blank, line break, blank: the page's first line starts with a blank.
  EXPECT_NE(first.find("\x1b[2;1H line 1 "), std::string::npos);
  state.on_key(ch("j"));
  EXPECT_EQ(state.frame().find("Navigation"), std::string::npos);
}

TEST(ReaderKeyLine, ColouredWordsOnlyWhenColourIsOn) {
  EXPECT_EQ(key_line(true),
            "\x1b[32mNavigation\x1b[0m: k up, j down, K pageup, J pagedown \x1b[31mExit\x1b[0m: Esc and q");
  for (const Env& env : {Env{{"NO_COLOR", ""}}, Env{{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "0"}}}) {
    EXPECT_EQ(key_line(decide_color(env, true)), "Navigation: k up, j down, K pageup, J pagedown Exit: Esc and q");
  }
  EXPECT_EQ(reader_text("KEYS", "page\r\ntext"), "KEYS \n page\r\ntext");
}

// A fenced block of one wide line above two million short ones, shown and then resized: padded
// lines stored as bytes, or the old lines held while the new ones format, take far more than this
// limit; blanks that are counted and a text released before it formats again stay well within it.
TEST(ReaderState, AWideCodeBlockOfShortLinesShowsAndResizesInMemoryLinearInItsText) {
  constexpr std::size_t kShortLines = 2'000'000;
  std::string page = "```\n" + std::string(119, 'w') + "\n";
  page.reserve(page.size() + 2 * kShortLines + 8);
  for (std::size_t i = 0; i < kShortLines; ++i) page += "a\n";
  page += "```\n";
  std::string outcome = testing::run_bounded(
      [&] {
        ReaderState state(std::string_view(page), reader_skin(), {200, 50});
        // The area is 120 columns, one for the scrollbar: the block is 119 wide, its short lines
        // padded to it in the code style.
        std::string frame = state.frame();
        const std::string short_line = "\x1b[0;38;5;249;48;5;235ma" + std::string(118, ' ') + "\x1b[0m";
        if (state.lines().size() != kShortLines + 3 || state.lines().line(2) != short_line) fatal("wrong lines");
        state.on_resize({100, 50});
        frame = state.frame();
        // 99 columns now: the wide line takes two lines, and the short ones are padded to 99.
        if (state.lines().size() != kShortLines + 4 || state.lines().width(3) != 99) fatal("wrong lines after resize");
      },
      std::size_t{400} << 20);
  EXPECT_EQ(outcome, "ok");
}

}  // namespace
}  // namespace pressby
