// The select prompt as plain data (state machine and drawn lines), then on a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/failure.hpp"
#include "support/pty_session.hpp"
#include "support/scoped.hpp"
#include "support/screen_model.hpp"
#include "tui/select.hpp"

namespace pressby::tui {
namespace {

using testing::PtySession;

// Later tests name options by their index here (Rust 1, Python 3, Php 4), so the order matters.
// Six options also fit the seven rows the list shows, which keeps scroll at 0.
const std::vector<std::string> kLangs = {"JavaScript", "Rust", "Go", "Python", "Php", "Cpp"};

Key ch(std::string text) { return Key{KeyCode::Char, std::move(text)}; }
Key code(KeyCode c) { return Key{c, {}}; }

// Sends one Char key per byte. A test that needs a character of several bytes to arrive as one key
// passes it whole to ch, as BackspaceRemovesAWholeCharacter does.
void type(SelectState& state, std::string_view text) {
  for (char c : text) state.on_key(ch(std::string(1, c)));
}

std::vector<std::string> numbered(std::size_t count) {
  std::vector<std::string> options;
  for (std::size_t i = 0; i < count; ++i) options.push_back("item " + std::to_string(i));
  return options;
}

// matches() holds indices into the full option list, not texts; this turns them back into titles
// so that expectations can be read.
std::vector<std::string> matched(const SelectState& state) {
  std::vector<std::string> out;
  for (std::size_t i : state.matches()) out.push_back(state.options()[i]);
  return out;
}

TEST(SelectState, FilterKeepsOptionsContainingTheTextIgnoringCase) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> typed;  // one key each
    std::vector<std::string> kept;
  };
  // The accented titles are split into two literals because the c of "cole" is a hex digit and
  // would otherwise be read as part of the escape \x89.
  const Case cases[] = {
      {kLangs, {"P", "Y"}, {"Python"}},
      {kLangs, {"a"}, {"JavaScript"}},
      {kLangs, {"p"}, {"JavaScript", "Python", "Php", "Cpp"}},
      {kLangs, {"j", "k"}, {}},  // letters filter; they never move the highlight
      {kLangs, {}, kLangs},
      {{"\xc3\x89"
        "cole",
        "ecole", "\xce\xa3\xce\x9f\xce\xa6\xce\x99\xce\x91"},
       {"\xc3\xa9"},
       {"\xc3\x89"
        "cole"}},  // É matches é
      {{"\xce\xa3\xce\x9f\xce\xa6\xce\x99\xce\x91", "x"}, {"\xcf\x83"}, {"\xce\xa3\xce\x9f\xce\xa6\xce\x99\xce\x91"}},
      {{"gone away", "gone", "away"}, {"e", " ", "a"}, {"gone away"}},
  };
  for (const auto& c : cases) {
    SelectState state(c.options);
    // The filter grows key by key: "e", " " and "a" make "e a", which only "gone away" contains,
    // though "gone" and "away" each hold some of the letters. A key may be several bytes long, as
    // \xc3\xa9 is.
    for (const auto& key : c.typed) state.on_key(ch(key));
    EXPECT_EQ(matched(state), c.kept) << ::testing::PrintToString(c.typed);
    EXPECT_EQ(state.status(), SelectStatus::Active);
  }
}

// Both numbers follow from a window of seven rows. With 20 options, Up from the first wraps to 19
// and scroll becomes 20 - 7 = 13. One PageDown goes to 7, and scroll moves just far enough, to 1,
// to show it as the last row. Three would reach 21 and stop at 19.
TEST(SelectState, UpAndDownWrapAroundWhileOtherMovesStopAtTheEnds) {
  struct Case {
    std::size_t options;
    std::vector<KeyCode> keys;
    std::size_t highlight;
    std::size_t scroll;
  };
  using K = KeyCode;
  const Case cases[] = {
      {6, {}, 0, 0},
      {6, {K::Up}, 5, 0},  // Up on JavaScript highlights Cpp
      {6, {K::Up, K::Down}, 0, 0},
      {6, {K::Down, K::Down}, 2, 0},
      {20, {K::Up}, 19, 13},
      {20, {K::End, K::Down}, 0, 0},
      {20, {K::PageDown}, 7, 1},
      {20, {K::PageDown, K::PageDown, K::PageDown}, 19, 13},
      {20, {K::End, K::PageUp}, 12, 12},
      {20, {K::End, K::PageUp, K::PageUp, K::PageUp}, 0, 0},
      {20, {K::PageUp}, 0, 0},
      {20, {K::End, K::Home}, 0, 0},
      {20, {K::Down, K::Down, K::Down, K::Down, K::Down, K::Down, K::Down}, 7, 1},
      {20, {K::End, K::Up, K::Up, K::Up, K::Up, K::Up, K::Up, K::Up}, 12, 12},
      {6, {K::PageDown}, 5, 0},
      {6, {K::Left, K::Right, K::Tab, K::Delete, K::Unknown}, 0, 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SelectState state(numbered(c.options));
    for (KeyCode key : c.keys) state.on_key(code(key));
    EXPECT_EQ(state.highlight(), c.highlight) << "case " << i;
    // Scroll changes only when the highlight would leave the window: after End it is 13, and six
    // Ups keep it there; the seventh reaches option 12 and pulls scroll to 12.
    EXPECT_EQ(state.scroll(), c.scroll) << "case " << i;
    EXPECT_EQ(state.status(), SelectStatus::Active) << "case " << i;
  }
}

// The place kept is a position in the narrowed list, not the option that was highlighted. It is
// cut to the last match when the list gets shorter than that.
TEST(SelectState, HighlightKeepsItsPlaceAfterAFilterChangeOrGoesToTheLastOption) {
  // item 0 .. item 19: "1" keeps item 1 and item 10..19 (11 options).
  SelectState state(numbered(20));
  // Fifteen moves in a list of 20 never reach the end, so none of them wraps.
  for (int i = 0; i < 15; ++i) state.on_key(code(KeyCode::Down));
  ASSERT_EQ(state.highlight(), 15u);
  type(state, "1");
  EXPECT_EQ(state.matches().size(), 11u);
  EXPECT_EQ(state.highlight(), 10u);  // position 15 is gone: the last one
  // Eleven matches in seven rows allow a scroll of at most 11 - 7 = 4.
  EXPECT_EQ(state.scroll(), 4u);      // no blank rows below the list
  state.on_key(code(KeyCode::Home));
  state.on_key(code(KeyCode::Down));
  state.on_key(code(KeyCode::Down));
  // The highlight was at position 2, on item 11. One match remains, so it falls to position 0.
  type(state, "2");  // "12" only
  EXPECT_EQ(matched(state), std::vector<std::string>{"item 12"});
  EXPECT_EQ(state.highlight(), 0u);
  state.on_key(code(KeyCode::Backspace));
  EXPECT_EQ(state.matches().size(), 11u);
  // The earlier position 2 is not remembered: the longer list comes back with the highlight where
  // the short one left it.
  EXPECT_EQ(state.highlight(), 0u);
  state.on_key(code(KeyCode::Down));
  state.on_key(code(KeyCode::Backspace));  // back to all: position 1 still exists
  EXPECT_EQ(state.filter(), "");
  EXPECT_EQ(state.highlight(), 1u);
  state.on_key(code(KeyCode::Backspace));  // nothing to remove
  EXPECT_EQ(state.highlight(), 1u);
}

// The filter is held as UTF-8 bytes. Removing just one byte would leave "c\xc3", a broken
// character that could neither be matched nor drawn properly.
TEST(SelectState, BackspaceRemovesAWholeCharacter) {
  SelectState state(std::vector<std::string>{"caf\xc3\xa9", "cafe"});
  state.on_key(ch("c"));
  state.on_key(ch("\xc3\xa9"));
  EXPECT_EQ(state.filter(), "c\xc3\xa9");
  state.on_key(code(KeyCode::Backspace));
  EXPECT_EQ(state.filter(), "c");
}

TEST(SelectState, EnterIsIgnoredWhenTheFilterLeavesNothing) {
  SelectState state(kLangs);
  type(state, "zz");
  EXPECT_TRUE(state.matches().empty());
  EXPECT_EQ(state.on_key(code(KeyCode::Enter)), SelectStatus::Active);
  // Moving in an empty list has no row to land on and no last index to wrap to, so these keys must
  // leave the state usable and the prompt active.
  for (KeyCode key : {KeyCode::Up, KeyCode::Down, KeyCode::PageDown, KeyCode::End}) state.on_key(code(key));
  EXPECT_EQ(state.status(), SelectStatus::Active);
  state.on_key(code(KeyCode::Backspace));
  state.on_key(code(KeyCode::Backspace));
  state.on_key(code(KeyCode::Down));
  EXPECT_EQ(state.on_key(code(KeyCode::Enter)), SelectStatus::Chosen);
  // The highlight came back at 0 when the list refilled, so one Down makes it 1: the moves made
  // while the list was empty left no trace.
  EXPECT_EQ(state.chosen(), 1u);
}

// chosen() gives the index in the full list, which callers use to look up their own data. The
// filter "p" keeps options 0, 3, 4 and 5; two Downs reach position 2 of these, which is option 4.
TEST(SelectState, EnterChoosesTheOptionUnderTheHighlightOfTheNarrowedList) {
  SelectState state(kLangs);
  type(state, "p");  // JavaScript, Python, Php, Cpp
  state.on_key(code(KeyCode::Down));
  state.on_key(code(KeyCode::Down));
  EXPECT_EQ(state.on_key(code(KeyCode::Enter)), SelectStatus::Chosen);
  EXPECT_EQ(state.chosen(), 4u);  // Php
  // Keys after the end change nothing.
  EXPECT_EQ(state.on_key(code(KeyCode::Esc)), SelectStatus::Chosen);
  EXPECT_EQ(state.chosen(), 4u);
}

// "go" leaves a match under the highlight, yet neither key picks it: chosen() stays empty. The two
// statuses differ so that a caller can tell giving up on a question from interrupting the program.
TEST(SelectState, EscCancelsAndCtrlCInterrupts) {
  struct Case {
    KeyCode key;
    SelectStatus status;
  };
  for (auto [key, status] :
       {Case{KeyCode::Esc, SelectStatus::Cancelled}, Case{KeyCode::CtrlC, SelectStatus::Interrupted}}) {
    SelectState state(kLangs);
    type(state, "go");
    EXPECT_EQ(state.on_key(code(key)), status);
    EXPECT_EQ(state.chosen(), std::nullopt);
  }
}

TEST(SelectState, OptionsAreShownWithoutControlCharacters) {
  SelectState state(std::vector<std::string>{"evil\x1b]0;title\x07 news\x9b", "plain"});
  // ESC and BEL are dropped but the printable characters between them stay, so the title-setting
  // sequence turns into plain text that a terminal merely prints.
  EXPECT_EQ(state.options()[0], "evil]0;title news\x9b");
}

const PromptText kLangPrompt{.question = "Which language do you want to check news?"};

// Colour may only add escape codes around the same text. The marker and the title are coloured
// separately, with a plain space between them, and the typed filter stays uncoloured. The filter
// "p" leaves four options and Down moves to the second, Python.
TEST(RenderSelect, DrawsQuestionOptionsAndHelpWithAndWithoutColour) {
  SelectState state(kLangs);
  type(state, "p");
  state.on_key(code(KeyCode::Down));
  const std::vector<std::string> plain = {
      "? Which language do you want to check news? p",
      "  JavaScript",
      "> Python",
      "  Php",
      "  Cpp",
      "[\xe2\x86\x91\xe2\x86\x93 to move, enter to select, type to filter]",
  };
  EXPECT_EQ(render_select(state, kLangPrompt, false), plain);
  const std::vector<std::string> coloured = {
      "\x1b[92m?\x1b[0m Which language do you want to check news? p",
      "  JavaScript",
      "\x1b[96m>\x1b[0m \x1b[96mPython\x1b[0m",
      "  Php",
      "  Cpp",
      "\x1b[96m[\xe2\x86\x91\xe2\x86\x93 to move, enter to select, type to filter]\x1b[0m",
  };
  EXPECT_EQ(render_select(state, kLangPrompt, true), coloured);
}

// Once the prompt has ended, the options and the help line are gone and the first line alone
// remains. Chosen, it shows the marker ">" and the answer; cancelled, it keeps the "?".
TEST(RenderSelect, AnswerAndCancelLinesReplaceThePrompt) {
  const PromptText ask{.question = "Do you want to search more news?", .help = "Select Yes or No"};
  SelectState yes(std::vector<std::string>{"No", "Yes"});
  yes.on_key(code(KeyCode::Down));
  yes.on_key(code(KeyCode::Enter));
  EXPECT_EQ(render_select(yes, ask, false), std::vector<std::string>{"> Do you want to search more news? Yes"});
  EXPECT_EQ(render_select(yes, ask, true),
            std::vector<std::string>{"\x1b[92m>\x1b[0m Do you want to search more news? \x1b[96mYes\x1b[0m"});
  for (KeyCode key : {KeyCode::Esc, KeyCode::CtrlC}) {
    SelectState cancelled(std::vector<std::string>{"No", "Yes"});
    // The typed filter must not show in the cancelled line, where it could be taken for an answer.
    // Esc and Ctrl-C draw the same line although their statuses differ.
    type(cancelled, "Y");
    cancelled.on_key(code(key));
    EXPECT_EQ(render_select(cancelled, ask, false),
              std::vector<std::string>{"? Do you want to search more news? <canceled>"});
    EXPECT_EQ(render_select(cancelled, ask, true),
              std::vector<std::string>{"\x1b[92m?\x1b[0m Do you want to search more news? \x1b[31m<canceled>\x1b[0m"});
  }
}

TEST(RenderSelect, ScrollMarkersShowHiddenOptions) {
  SelectState state(numbered(10));
  const PromptText text{.question = "Q", .help = "h"};
  auto top = render_select(state, text, false);
  ASSERT_EQ(top.size(), 9u);
  EXPECT_EQ(top[1], "> item 0");
  EXPECT_EQ(top[7], "v item 6");
  state.on_key(code(KeyCode::End));
  auto bottom = render_select(state, text, false);
  EXPECT_EQ(bottom[1], "^ item 3");
  EXPECT_EQ(bottom[7], "> item 9");
  state.on_key(code(KeyCode::Up));
  state.on_key(code(KeyCode::Up));
  auto middle = render_select(state, text, false);
  EXPECT_EQ(middle[1], "^ item 3");
  EXPECT_EQ(middle[5], "> item 7");
  EXPECT_EQ(middle[7], "  item 9");
}

// CR LF counts as one break, and a lone CR or LF as one each. Later parts are indented by the
// marker's two columns, and each part opens and closes its own colour, so no line depends on the
// one before it. An answer keeps its parts too.
TEST(RenderSelect, TitlesWithLineBreaksTakeOneScreenLinePerPart) {
  SelectState state(std::vector<std::string>{"first\r\nsecond", "one\ntwo\rthree", "last"});
  const PromptText text{.question = "Q", .help = "h"};
  EXPECT_EQ(render_select(state, text, true),
            (std::vector<std::string>{"\x1b[92m?\x1b[0m Q ", "\x1b[96m>\x1b[0m \x1b[96mfirst\x1b[0m",
                                      "  \x1b[96msecond\x1b[0m", "  one", "  two", "  three", "  last",
                                      "\x1b[96m[h]\x1b[0m"}));
  state.on_key(code(KeyCode::Enter));
  EXPECT_EQ(render_select(state, text, false), (std::vector<std::string>{"> Q first", "  second"}));
}

// At width 12 the marker takes two columns and leaves ten for the title. "first second" needs
// twelve, so nine characters and the ellipsis stay. Chinese characters take two columns each:
// three fit whole, but of six only four stay, since five and the ellipsis would need eleven.
TEST(RenderSelect, OneLineFormFlattensAndCutsOptionsToTheWidth) {
  SelectState state(std::vector<std::string>{
      "first\nsecond", "a very long title indeed", "short", "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad",
      "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87"});
  const PromptText text{.question = "Q", .help = "h"};
  EXPECT_EQ(render_select(state, text, false, 12),
            (std::vector<std::string>{"? Q ", "> first sec\u2026", "  a very lo\u2026", "  short",
                                      "  \xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad",
                                      "  \xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\u2026", "[h]"}));
  // The colour codes take no columns, so the title is cut at the same place as without colour.
  EXPECT_EQ(render_select(state, text, true, 12)[1], "\x1b[96m>\x1b[0m \x1b[96mfirst sec\u2026\x1b[0m");
}

// Redrawing in place depends on this count: a row too few leaves part of the old frame on the
// screen, a row too many erases what stood above it. A line that fills the width exactly is still
// one row, a tab runs to the next multiple of eight, and a width of 0 counts as one row instead of
// dividing by it.
TEST(ScreenRows, CountsWrappedRowsIgnoringEscapes) {
  struct Case {
    std::string_view line;
    std::size_t columns;
    std::size_t rows;
  };
  const Case cases[] = {
      {"", 10, 1},
      {"0123456789", 10, 1},
      {"0123456789a", 10, 2},
      {"\x1b[96m0123456789\x1b[0m", 10, 1},
      {"\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad", 10, 1},  // five wide: 10 columns
      {"\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87", 10, 2},
      {"e\xcc\x81", 1, 1},  // combining accent takes no column
      {"\tx", 8, 2},
      {std::string_view("abc", 3), 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screen_rows(c.line, c.columns), c.rows) << ::testing::PrintToString(std::string(c.line));
  }
}

// The failure comes back as a value with its own kind, so a caller can tell it from a cancelled
// prompt, and standard output stays empty.
TEST(RunSelect, NoOptionsFailsBeforeDrawing) {
  testing::CaptureFd out(1);
  auto result = run_select({}, kLangPrompt, false);
  EXPECT_EQ(out.finish(), "");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, SelectFailure::NoOptions);
  EXPECT_EQ(result.error().description, "Available options can not be empty");
}

// The pseudo-terminal turns each line break into CR LF, so "\r\n" arrives as "\r\r\n".
std::string lines_of(const std::string& output) {
  // Skips the first CR of each "\r\r\n" and lets the next two bytes through, so "a\r\r\nb" becomes
  // "a\r\nb". Near the end compare sees fewer than three bytes and finds them unequal, so it never
  // reads past the text.
  std::string out;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output.compare(i, 3, "\r\r\n") == 0) continue;
    out.push_back(output[i]);
  }
  return out;
}

// Runs the prompt in a child on a pseudo-terminal and reports the chosen index.
void prompt_child(std::vector<std::string> options, bool color) {
  auto chosen = run_select(options, kLangPrompt, color);
  // The closing "|" marks the end of the report: a test that waits for "chosen:1|" cannot be
  // satisfied by the start of "chosen:10|" or by a report only half arrived.
  std::string report = chosen ? "chosen:" + std::to_string(*chosen) + "|" : "failed|";
  [[maybe_unused]] auto n = ::write(STDOUT_FILENO, report.data(), report.size());
}

TEST(RunSelect, RedrawsOverThePreviousFrameCountingWrappedAndBrokenTitles) {
  // At 20 columns: the question takes 3 rows, "a long title that wraps" 2, "two\nlines" 2, help 3.
  std::vector<std::string> options = {"a long title that wraps", "two\nlines", "x"};
  PtySession child([&] { prompt_child(options, false); }, 20, 24);
  ASSERT_TRUE(child.wait_for("type to filter]")) << child.output();
  const termios raw = child.settings();
  // Keys must arrive one by one, unechoed, and Ctrl-C as a byte instead of a signal. The help line
  // was waited for first, so the prompt is surely running when the settings are read.
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  child.send("\x1b[B");
  ASSERT_TRUE(child.wait_for("> two")) << child.output();
  // The question line "? Which language do you want to check news? " takes 44 columns, so the cursor
  // stands on its third row: two up to the frame's first row.
  EXPECT_NE(child.output().find("\r\x1b[2A\x1b[J? Which language"), std::string::npos) << child.output();
  child.send("\r");
  ASSERT_TRUE(child.wait_for("chosen:1|")) << child.output();
  // The last redraw starts from the question's third row as well, because the frame it replaces
  // still had the long question line. The answer keeps both parts of the broken title.
  EXPECT_NE(
      lines_of(child.output()).find("\r\x1b[2A\x1b[J> Which language do you want to check news? two\r\n  lines\r\n"),
      std::string::npos)
      << child.output();
  EXPECT_EQ(child.wait_exit(), 0);
  // Raw mode is off again.
  EXPECT_NE(child.settings().c_lflag & ICANON, 0u);
  // The cursor stayed visible while the prompt ran.
  EXPECT_EQ(child.output().find("\x1b[?25l"), std::string::npos);
}

TEST(RunSelect, FramesTallerThanTheScreenTakeOneLinePerOption) {
  // At 30 by 12 the full frame needs 2 + 5 * 2 + 2 rows; one line per option needs 2 + 5 + 2.
  std::vector<std::string> options;
  // Each title has a line break, so the full form takes two rows per option. In the short form the
  // break becomes a space, which is why the next wait is for "> opt 1 more".
  for (int i = 0; i < 5; ++i) options.push_back("opt " + std::to_string(i) + "\nmore");
  PtySession child([&] { prompt_child(options, false); }, 30, 12);
  ASSERT_TRUE(child.wait_for("type to filter]")) << child.output();
  child.send("\x1b[B");
  ASSERT_TRUE(child.wait_for("> opt 1 more")) << child.output();
  // At 30 columns the question's 44 columns wrap to two rows, so the cursor goes up one row, not
  // two as at 20 columns.
  EXPECT_NE(child.output().find("\r\x1b[1A\x1b[J? Which language"), std::string::npos) << child.output();
  child.send("\r");
  ASSERT_TRUE(child.wait_for("chosen:1|")) << child.output();
}

TEST(RunSelect, EscCancelsAfterTheEscapeTimeout) {
  PtySession child([] { prompt_child(kLangs, true); });
  ASSERT_TRUE(child.wait_for("type to filter]")) << child.output();
  child.send("PY");
  // Waiting for the filter to show makes sure that both letters were read before the ESC is sent.
  ASSERT_TRUE(child.wait_for("check news? PY")) << child.output();
  // Nothing follows this byte, so it could still be the start of an arrow key; it counts as Esc
  // only once the timeout has passed.
  child.send("\x1b");
  ASSERT_TRUE(child.wait_for("failed|")) << child.output();
  EXPECT_NE(lines_of(child.output()).find("\x1b[31m<canceled>\x1b[0m\r\n"), std::string::npos) << child.output();
}

TEST(RunSelect, CursorStaysVisibleAfterTheFilterOnTheQuestionLine) {
  PtySession child([] { prompt_child(kLangs, false); }, 80, 24);
  // Question, six options and the help line: from the last row, six up to the question line.
  ASSERT_TRUE(child.wait_for("type to filter]\x1b[7A\r\x1b[44C")) << child.output();
  {
    // The wait above included the cursor moves that end the frame, so the model is taken with the
    // cursor already back on the question line.
    const testing::ScreenModel screen = child.drawn();
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.line(screen.row()), "? Which language do you want to check news?");
    // The question line is 43 characters and a space, which line() leaves out: the cursor stands
    // where the first typed character will go.
    EXPECT_EQ(screen.col(), 44u);
  }
  child.send("PY");
  // One option is left, so the question line is two rows above the help line, and the two typed
  // letters move the column from 44 to 46.
  ASSERT_TRUE(child.wait_for("type to filter]\x1b[2A\r\x1b[46C")) << child.output();
  {
    const testing::ScreenModel screen = child.drawn();
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.line(screen.row()), "? Which language do you want to check news? PY");
    EXPECT_EQ(screen.line(screen.row() + 1), "> Python");
    EXPECT_EQ(screen.col(), 46u);
  }
  child.send("\r");
  // Python is the only row left, but the report still gives its index in kLangs.
  ASSERT_TRUE(child.wait_for("chosen:3|")) << child.output();
  EXPECT_EQ(child.output().find("\x1b[?25l"), std::string::npos);
}

// Under nohup with the terminal window closed, every read of the console fails: the prompt fails
// as Esc does, once, instead of drawing again for every failed read.
TEST(RunSelect, AConsoleThatHungUpFailsTheWayEscDoes) {
  // Declared before the child and so destroyed after it: the directory is still there while the
  // child writes its output file.
  testing::TempDir dir;
  const std::string path = dir.path() + "/nohup.out";
  PtySession child([&] { testing::run_as_under_nohup(path, [] { prompt_child(kLangs, false); }); });
  // The console must not go away before the first frame is in the file, or the test would not
  // cover a prompt that is already waiting for a key.
  ASSERT_TRUE(testing::wait_for_file(path, "type to filter]")) << testing::read_file(path);
  child.hang_up();
  EXPECT_EQ(child.wait_exit(), 0);
  const std::string out = testing::read_file(path);
  // A prompt that drew again for every failed read would soon pass this limit; a first frame and a
  // cancelled line stay far below it.
  EXPECT_LT(out.size(), 64u << 10);
  // The report directly after the cancelled line shows that nothing was drawn in between. The
  // output goes to a file, not through the pseudo-terminal, so its line breaks are plain "\r\n"
  // and need no lines_of.
  EXPECT_NE(out.find("<canceled>\r\nfailed|"), std::string::npos) << out;
}

}  // namespace
}  // namespace pressby::tui

namespace pressby::tui {
namespace {

TEST(RenderSelect, MarksAreDrawnDimBeforeTheirOptionsAndNeverFiltered) {
  const std::vector<std::string> titles = {"Read story", "New story", "Another read one"};
  // One mark per title, in the same order; an empty mark draws nothing and leaves no gap before
  // its title.
  const std::vector<std::string> marks = {"\u2713 ", "", "\u2713 "};
  const PromptText text{.question = "What new do you like to watch?", .marks = marks};
  SelectState state(titles);
  EXPECT_EQ(render_select(state, text, false),
            (std::vector<std::string>{"? What new do you like to watch? ", "> \u2713 Read story", "  New story",
                                      "  \u2713 Another read one",
                                      "[\xe2\x86\x91\xe2\x86\x93 to move, enter to select, type to filter]"}));
  const auto coloured = render_select(state, text, true);
  // The dim style is closed before the title's colour opens, so the highlighted title is not
  // dimmed along with its mark.
  EXPECT_EQ(coloured[1], "\x1b[96m>\x1b[0m \x1b[2m\u2713 \x1b[0m\x1b[96mRead story\x1b[0m");
  EXPECT_EQ(coloured[2], "  New story");

  // The mark is no part of the text the filter reads, and an index still names the same option.
  type(state, "\u2713");
  EXPECT_TRUE(state.matches().empty());
  SelectState narrowed(titles);
  type(narrowed, "read");
  EXPECT_EQ(narrowed.matches(), (std::vector<std::size_t>{0, 2}));
  // The second row shown is option 2, and it has the mark of option 2, not the empty one at
  // position 1: marks go by index in the full list. At width 12, the marker and the mark take two
  // columns each, which leaves "Another" and the ellipsis eight.
  EXPECT_EQ(render_select(narrowed, text, false)[2], "  \u2713 Another read one");
  // Cut to the screen's width, the mark takes its room before the title.
  EXPECT_EQ(render_select(narrowed, text, false, 12)[2], "  \u2713 Another\u2026");
}

}  // namespace
}  // namespace pressby::tui
