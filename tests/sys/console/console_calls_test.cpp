// The console's own calls as the writer makes them, recorded by a fake console that keeps a cursor:
// the spinner's line, a prompt's redraw, the reader's rows and screens, colours and the restore.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/console/console_calls.hpp"

namespace pressby::sys {
namespace {

// Walks the word from its top four bits down to its lowest (shifts 12, 8, 4, 0), so the result is
// four digits with the leading zeros kept: 0x1e gives "001e". The expected call lists rely on that
// fixed width.
std::string hex4(std::uint16_t word) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(word >> shift) & 0xf];
  return out;
}

// Column first, then row, which is the reverse of the order in a cursor escape sequence:
// "\x1b[3;5H" in a window starting at row 100 shows up as "4,102".
std::string cell(ConsoleCell c) { return std::to_string(c.column) + "," + std::to_string(c.row); }

// A console of 80 columns whose window shows rows `top` to `top + 24`; it records every call but the
// questions about the screen, and moves its cursor as a console does for text (ASCII only).
class FakeConsole : public ConsoleCalls {
 public:
  explicit FakeConsole(int top = 0, ConsoleCell cursor = {}) : top_(top), cursor_(cursor) {}

  std::expected<ConsoleScreen, std::string> screen() override {
    // The window's edges are inclusive, so it holds 25 rows of 80 cells, and clearing all of it
    // fills 2000. The question itself is not recorded, so the expected lists do not depend on how
    // often the writer asks.
    return ConsoleScreen{80, 300, 0, top_, 79, top_ + 24, cursor_};
  }
  ConsoleResult set_cursor(ConsoleCell c) override {
    // The cursor moves before record() decides whether the call fails, so a call refused through
    // `fail_on` has still moved it.
    cursor_ = c;
    return record("cursor " + cell(c));
  }
  ConsoleResult fill(ConsoleCell from, std::size_t count, std::uint16_t attributes) override {
    return record("fill " + cell(from) + " " + std::to_string(count) + " " + hex4(attributes));
  }
  ConsoleResult set_attributes(std::uint16_t attributes) override { return record("attr " + hex4(attributes)); }
  ConsoleResult write_text(std::string_view utf8) override {
    // Each byte other than \r and \n counts as one column, and nothing wraps or scrolls at the
    // edges, so test text has to stay short. A \n also goes back to column 0.
    for (char c : utf8) {
      if (c == '\r') {
        cursor_.column = 0;
      } else if (c == '\n') {
        cursor_ = {0, cursor_.row + 1};
      } else {
        ++cursor_.column;
      }
    }
    return record("text " + std::string(utf8));
  }
  ConsoleResult show_cursor(bool visible) override { return record(visible ? "show" : "hide"); }
  ConsoleResult use_second_screen(bool second) override { return record(second ? "second" : "first"); }

  std::vector<std::string> calls;
  std::string fail_on;  // a call that starts with this fails

 private:
  ConsoleResult record(std::string call) {
    // rfind from position 0 can match only at the start of the call. The empty check is needed
    // because an empty prefix matches everything, and the test runs before `call` is moved away. A
    // refused call is still listed.
    const bool fails = !fail_on.empty() && call.rfind(fail_on, 0) == 0;
    calls.push_back(std::move(call));
    if (fails) return std::unexpected("the console refused");
    return {};
  }
  int top_;
  ConsoleCell cursor_;
};

using Calls = std::vector<std::string>;

TEST(ConsoleCallWriter, CarriesOutTheProgramsDrawingWithTheConsolesCalls) {
  struct Case {
    const char* what;
    int window_top;
    ConsoleCell cursor;
    std::string_view bytes;
    Calls calls;
  };
  // Some rows worked out: from row 12, three up is row 9, and clearing from there to row 24 covers
  // 16 rows of 80, hence 1280. Clearing a line from column 30 leaves 50 cells. Escape colours
  // number red 1 and blue 4, while console attributes have blue 1 and red 4, with the background
  // in the next four bits; so "\x1b[44m" over 0x07 gives 0017.
  const Case cases[] = {
      {"the spinner clears its line", 0, {12, 5}, "\x1b[2K\x1b[0G", {"fill 0,5 80 0007", "cursor 0,5"}},
      {"a prompt clears its last frame",
       0,
       {20, 12},
       "\r\x1b[3A\x1b[J",
       {"text \r", "cursor 0,9", "fill 0,9 1280 0007"}},
      {"a prompt puts the cursor after the filter",
       0,
       {9, 14},
       "\x1b[2A\r\x1b[42C",
       {"cursor 9,12", "text \r", "cursor 42,12"}},
      {"moving up stops at the window's top", 100, {3, 101}, "\x1b[5A", {"cursor 3,100"}},
      {"moving right stops at the last column", 0, {70, 2}, "\x1b[20C", {"cursor 79,2"}},
      {"positions count from the window's top", 100, {0, 110}, "\x1b[3;5Hx", {"cursor 4,102", "text x"}},
      {"a position below the window stays in it", 0, {0, 0}, "\x1b[99;1H", {"cursor 0,24"}},
      {"the reader clears the window on a resize", 40, {7, 50}, "\x1b[2J", {"fill 0,40 2000 0007"}},
      {"a line is cleared from the cursor to its end", 0, {30, 3}, "\x1b[K", {"fill 30,3 50 0007"}},
      {"colours are set and reset",
       0,
       {0, 0},
       "\x1b[32mNavigation\x1b[0m",
       {"attr 0002", "text Navigation", "attr 0007"}},
      {"a clear takes the present colours", 0, {0, 0}, "\x1b[44m\x1b[2K", {"attr 0017", "fill 0,0 80 0017"}},
  };
  // A new console and writer for each row, so no cursor position or colour carries over from the
  // row before.
  for (const Case& c : cases) {
    FakeConsole console(c.window_top, c.cursor);
    ConsoleCallWriter writer(console, 0x07);
    EXPECT_TRUE(writer.write(c.bytes)) << c.what;
    EXPECT_EQ(console.calls, c.calls) << c.what;
  }
}

TEST(ConsoleCallWriter, TheSecondScreenTakesThePresentColoursAndCursor) {
  FakeConsole console;
  ConsoleCallWriter writer(console, 0x07);
  ASSERT_TRUE(writer.write("\x1b[?1049h\x1b[?25l\x1b[33m"));
  ASSERT_TRUE(writer.write("\x1b[0m\x1b[?25h\x1b[?1049l\x1b[?1049l"));
  // Each switch of screen is followed by the present colours and cursor visibility, which is why
  // "attr 0007" and "show" come before "hide" in the first write. The repeated "\x1b[?1049l" adds
  // no calls, since the first screen is already back.
  EXPECT_EQ(console.calls, (Calls{"second", "attr 0007", "show", "hide", "attr 0006", "attr 0007", "show", "first",
                                  "attr 0007", "show"}));
}

TEST(ConsoleCallWriter, RestoreUndoesTheScreenTheColoursAndTheHiddenCursor) {
  FakeConsole console;
  // Defaults other than 0x07 show that restore() returns to the attributes the writer was given,
  // not to a fixed grey on black.
  ConsoleCallWriter writer(console, 0x1e);
  ASSERT_TRUE(writer.write("\x1b[?1049h\x1b[?25l\x1b[1;31m"));
  console.calls.clear();
  writer.restore();
  EXPECT_EQ(console.calls, (Calls{"first", "attr 001e", "show"}));
  // Nothing is left to undo a second time but the colours.
  console.calls.clear();
  writer.restore();
  EXPECT_EQ(console.calls, (Calls{"attr 001e"}));
}

TEST(ConsoleCallWriter, AFailedCallEndsTheWriteWithItsDescription) {
  FakeConsole console;
  console.fail_on = "attr";
  ConsoleCallWriter writer(console, 0x07);
  auto written = writer.write("a\x1b[31mb");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "the console refused");
  // The "b" after the refused colour change is missing, so the write stopped there, while "text a"
  // had already gone out.
  EXPECT_EQ(console.calls, (Calls{"text a", "attr 0004"}));
}

}  // namespace
}  // namespace pressby::sys
