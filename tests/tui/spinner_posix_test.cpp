/*
 * Checks the spinner through the bytes it writes to a stdio stream, and checks the frame tables
 * and the choice of result marks. Most spinner tests write to a temporary file, wait until enough
 * line clearings have appeared, end or drop the spinner, then read the file back and compare it
 * whole or piece by piece. The stream has to stay open until the spinner has ended, because the
 * spinner writes to it while the test runs. The failure tests swap the file for a full device or a
 * broken pipe and look at the exception instead.
 */
#include "tui/spinner.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/failure.hpp"
#include "support/scoped.hpp"

namespace pressby::tui {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::TempDir;

// Erases the whole line, then puts the cursor in the first column. The terminal tests count draws
// by it, so it has to match the spinner's own sequence byte for byte.
constexpr std::string_view kClear = "\x1b[2K\x1b[0G";

// A spinner's stream: a temporary file that the test reads back while the spinner writes it.
class SpinnerFile {
 public:
  SpinnerFile() : path_(dir_.path() + "/spinner.out"), file_(std::fopen(path_.c_str(), "w")) {}
  ~SpinnerFile() { std::fclose(file_); }
  // A copy would hold the same FILE pointer, and the second destructor would close it again.
  SpinnerFile(const SpinnerFile&) = delete;
  SpinnerFile& operator=(const SpinnerFile&) = delete;

  // Hands out the raw stream without giving up ownership, so a test declares its SpinnerFile
  // before the spinner that uses it.
  SpinnerOutput output(bool terminal, bool unicode = false) const { return {file_, terminal, unicode}; }
  std::string text() const { return read_file(path_); }
  // Waits (without a time assertion) until the spinner has cleared its line `count` times.
  void wait_for_draws(std::size_t count) const {
    // `count` clearings cut the text into count + 1 pieces, so the loop goes on while there are
    // `count` pieces or fewer. It gives up silently after 2000 sleeps of 5 ms, about ten seconds,
    // and leaves the failure to the caller's assertions.
    for (int i = 0; i < 2000 && split(text()).size() <= count; ++i) std::this_thread::sleep_for(5ms);
  }
  // The output cut at every line clearing; the first piece is what came before the first one.
  static std::vector<std::string> split(const std::string& out) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
      auto at = out.find(kClear, start);
      // At the last piece `at` is npos and the length is huge, which substr cuts to the end of the
      // text. Text without a clearing gives one piece, and a clearing at the very end gives an
      // empty last piece.
      pieces.push_back(out.substr(start, at - start));
      if (at == std::string::npos) return pieces;
      start = at + kClear.size();
    }
  }

 private:
  // The order matters: path_ is built from dir_, and file_ is opened from path_. The destructor
  // body closes the file before dir_ is destroyed.
  TempDir dir_;
  std::string path_;
  std::FILE* file_;
};

TEST(FrameSets, HoldTheTabledFramesAndIntervals) {
  struct Case {
    const FrameSet* set;
    std::vector<std::string_view> frames;
    std::chrono::milliseconds interval;
  };
  const Case cases[] = {
      {&frames::globe, {"\xF0\x9F\x8C\x8D ", "\xF0\x9F\x8C\x8E ", "\xF0\x9F\x8C\x8F "}, 180ms},
      {&frames::clock_face,
       {"\xF0\x9F\x95\x9B ", "\xF0\x9F\x95\x90 ", "\xF0\x9F\x95\x91 ", "\xF0\x9F\x95\x92 ", "\xF0\x9F\x95\x93 ",
        "\xF0\x9F\x95\x94 ", "\xF0\x9F\x95\x95 ", "\xF0\x9F\x95\x96 ", "\xF0\x9F\x95\x97 ", "\xF0\x9F\x95\x98 ",
        "\xF0\x9F\x95\x99 ", "\xF0\x9F\x95\x9A "},
       100ms},
      {&frames::flip, {"_", "_", "_", "-", "`", "`", "'", "\xC2\xB4", "-", "_", "_", "_"}, 70ms},
      {&frames::moon_phase,
       {"\xF0\x9F\x8C\x91 ", "\xF0\x9F\x8C\x92 ", "\xF0\x9F\x8C\x93 ", "\xF0\x9F\x8C\x94 ", "\xF0\x9F\x8C\x95 ",
        "\xF0\x9F\x8C\x96 ", "\xF0\x9F\x8C\x97 ", "\xF0\x9F\x8C\x98 "},
       80ms},
      {&frames::braille_ten,
       {"\xE2\xA0\x8B", "\xE2\xA0\x99", "\xE2\xA0\xB9", "\xE2\xA0\xB8", "\xE2\xA0\xBC", "\xE2\xA0\xB4", "\xE2\xA0\xA6",
        "\xE2\xA0\xA7", "\xE2\xA0\x87", "\xE2\xA0\x8F"},
       80ms},
      {&frames::braille_eight,
       {"\xE2\xA3\xBE", "\xE2\xA3\xBD", "\xE2\xA3\xBB", "\xE2\xA2\xBF", "\xE2\xA1\xBF", "\xE2\xA3\x9F", "\xE2\xA3\xAF",
        "\xE2\xA3\xB7"},
       80ms},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::vector<std::string_view>(c.set->frames.begin(), c.set->frames.end()), c.frames);
    EXPECT_EQ(c.set->interval, c.interval);
  }
}

TEST(Spinner, TerminalLineCyclesTheFramesThenShowsTheResult) {
  static constexpr std::string_view kFrames[] = {"a ", "b ", "c "};
  const FrameSet quick{kFrames, 1ms};
  SpinnerFile file;
  auto spinner = start_spinner(quick, "Fetching Test news", file.output(true));
  // Eight clearings go round the three frames more than twice, so the wrap back to the first one
  // is covered. More may be drawn before finish() takes effect, hence the lower bound on the
  // pieces.
  file.wait_for_draws(8);
  spinner.finish();

  auto pieces = SpinnerFile::split(file.text());
  ASSERT_GE(pieces.size(), 9u) << file.text();
  EXPECT_EQ(pieces.front(), "");
  // Skips the first piece, which precedes any clearing, and the last, which is the result line.
  // Piece 1 shows frame 0, and piece 4 shows frame (4 - 1) % 3 = 0 again.
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i], std::string(kFrames[(i - 1) % 3]) + "Fetching Test news") << i;
  }
  EXPECT_EQ(pieces.back(), "\x1b[32m\xE2\x88\x9A\x1b[0m Fetching Test news\n");
}

TEST(Spinner, ResultLineHasTheMarkABlankAndTheText) {
  struct Case {
    bool terminal;
    bool unicode;
    bool success;
    std::string result;
  };
  // The leading blank is part of the text: a frame without its own blank is followed by one, while
  // the result line, which adds a blank after the mark, shows two.
  const std::string text = " Fetching Rust Issues";
  const Case cases[] = {
      {true, false, true, "\x1b[32m\xE2\x88\x9A\x1b[0m  Fetching Rust Issues\n"},
      {true, true, true, "\x1b[32m\xE2\x9C\x94\x1b[0m  Fetching Rust Issues\n"},
      {true, false, false, "\x1b[31m\xC3\x97\x1b[0m  Fetching Rust Issues\n"},
      {true, true, false, "\x1b[31m\xE2\x9C\x96\x1b[0m  Fetching Rust Issues\n"},
      // Off a terminal: no frames, no escape sequences, only the result line.
      {false, false, true, "\xE2\x88\x9A  Fetching Rust Issues\n"},
      {false, false, false, "\xC3\x97  Fetching Rust Issues\n"},
  };
  for (const auto& c : cases) {
    SpinnerFile file;
    auto spinner = start_spinner(frames::flip, text, file.output(c.terminal, c.unicode));
    // Off a terminal no clearing is ever written, so waiting here would use up the whole time
    // limit.
    if (c.terminal) file.wait_for_draws(1);
    c.success ? spinner.finish() : spinner.fail();
    const std::string out = file.text();
    if (c.terminal) {
      auto pieces = SpinnerFile::split(out);
      ASSERT_GE(pieces.size(), 3u) << out;
      EXPECT_EQ(pieces[1], "_ Fetching Rust Issues");  // the first flip frame, then the text
      EXPECT_EQ(pieces.back(), c.result);
    } else {
      EXPECT_EQ(out, c.result);
    }
  }
}

// With an interval of an hour, a finish that waited for the next tick would never return.
TEST(Spinner, FinishIsSeenWithoutWaitingForTheInterval) {
  static constexpr std::string_view kFrames[] = {"x"};
  const FrameSet slow{kFrames, std::chrono::hours(1)};
  SpinnerFile file;
  auto spinner = start_spinner(slow, " slow", file.output(true));
  file.wait_for_draws(1);
  spinner.finish();
  // The exact text can be compared because the hour-long interval allows just one frame: one
  // clearing before it, one before the result.
  EXPECT_EQ(file.text(), std::string(kClear) + "x slow" + std::string(kClear) + "\x1b[32m\xE2\x88\x9A\x1b[0m  slow\n");
}

TEST(Spinner, DroppedSpinnerClearsItsLineAndPrintsNothingElse) {
  static constexpr std::string_view kFrames[] = {"x"};
  const FrameSet slow{kFrames, std::chrono::hours(1)};
  for (bool terminal : {true, false}) {
    SpinnerFile file;
    {
      auto spinner = start_spinner(slow, "text", file.output(terminal));
      if (terminal) file.wait_for_draws(1);
      // Both objects are destroyed at the closing brace, `moved` first. If the moved-from one
      // still acted, a second clearing would follow and the comparison below would fail.
      ProgressSpinner moved = std::move(spinner);  // the moved-from one owns nothing
    }
    EXPECT_EQ(file.text(), terminal ? std::string(kClear) + "xtext" + std::string(kClear) : "") << terminal;
  }
}

// Once finish() or fail() has printed the result line, dropping the spinner writes nothing more.
TEST(Spinner, EndedSpinnerDropsWithoutWritingAgain) {
  for (bool success : {true, false}) {
    SpinnerFile file;
    {
      auto spinner = start_spinner(frames::flip, " done", file.output(false));
      success ? spinner.finish() : spinner.fail();
    }
    EXPECT_EQ(file.text(), success ? "\xE2\x88\x9A  done\n" : "\xC3\x97  done\n");
  }
}

// A result line that could not be written is lost output, with the system's reason, whichever way the
// spinner ends and whether or not it drew frames.
TEST(Spinner, LostResultLineEndsTheProgramAsLostOutputWithTheReason) {
  for (bool terminal : {false, true}) {
    for (bool success : {true, false}) {
      // Opening /dev/full succeeds, but writes to it fail with ENOSPC, the source of the reason
      // expected below.
      std::FILE* full = std::fopen("/dev/full", "w");
      ASSERT_NE(full, nullptr);
      auto spinner = start_spinner(frames::moon_phase, "Fetching Go Last Issue", {full, terminal, false});
      try {
        success ? spinner.finish() : spinner.fail();
        ADD_FAILURE() << "no failure reported, terminal " << terminal << " success " << success;
      } catch (const OutputLost& lost) {
        EXPECT_EQ(lost.description, "cannot write to standard output: No space left on device");
      }
      // The spinner is still in scope and is destroyed after this close, so a spinner that has
      // ended, even by throwing, must not touch its stream again.
      std::fclose(full);
    }
  }
}

// A pipe whose reader has gone, with SIGPIPE ignored: a fatal stop, as it has always been.
TEST(Spinner, ClosedPipeStaysAFatalStop) {
  // With SIGPIPE ignored, a write to the broken pipe fails with EPIPE instead of killing the test
  // process.
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  // The stream takes over the write end, so fclose below closes the descriptor too.
  std::FILE* pipe = ::fdopen(ends[1], "w");
  ASSERT_NE(pipe, nullptr);
  auto spinner = start_spinner(frames::moon_phase, "Fetching Go Last Issue", {pipe, false, false});
  EXPECT_THROW(spinner.finish(), FatalError);
  std::fclose(pipe);
  std::signal(SIGPIPE, previous);
}

TEST(SpinnerOutput, UnicodeMarksNeedWtSessionAndATerminal) {
  struct Case {
    // Unset and empty are different cases: an empty value still counts as present and gives the
    // Unicode marks on a terminal, while bytes that are not valid UTF-8 do not.
    std::optional<std::string> wt_session;
    bool tty;
    bool unicode;
  };
  const Case cases[] = {
      {std::nullopt, true, false},
      {"{0b1a-42}", true, true},
      {"{0b1a-42}", false, false},
      {std::string("\xFF\xFE"), true, false},
      {"", true, true},
  };
  for (const auto& c : cases) {
    // A fresh environment for each case keeps an earlier WT_SESSION from leaking into the unset
    // one.
    Env env;
    if (c.wt_session) env.set("WT_SESSION", *c.wt_session);
    auto output = SpinnerOutput::for_stdout(Settings::resolve(env, Config{}), c.tty);
    EXPECT_EQ(output.stream, stdout);
    EXPECT_EQ(output.is_terminal, c.tty);
    EXPECT_EQ(output.unicode_marks, c.unicode) << c.wt_session.value_or("(unset)") << " " << c.tty;
  }
}

}  // namespace
}  // namespace pressby::tui
