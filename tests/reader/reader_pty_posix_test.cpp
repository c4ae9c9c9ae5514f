// The reader on a real pseudo-terminal: it takes the screen over, scrolls by key, follows resizes,
// and gives the terminal back as it found it, also when a signal ends the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "core/failure.hpp"
#include "core/settings.hpp"
#include "reader/viewer.hpp"
#include "support/bounded_child.hpp"
#include "support/pty_session.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using testing::PtySession;
using testing::run_as_under_nohup;
using testing::wait_for_file;

bool same(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

void say(std::string_view text) { [[maybe_unused]] auto n = ::write(STDOUT_FILENO, text.data(), text.size()); }

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// Shows the page in the reader, then reports whether the terminal settings came back.
void read_page(const std::string& page) {
  termios before{};
  ::tcgetattr(STDIN_FILENO, &before);
  try {
    show_markdown(page, Context::from_env(Env{{"NO_COLOR", "1"}}, true));
  } catch (...) {
    _exit(7);
  }
  termios after{};
  ::tcgetattr(STDIN_FILENO, &after);
  say(same(before, after) ? "|restored|" : "|changed|");
}

TEST(ReaderOnATerminal, KeysScrollAndQLeavesWithTheTerminalRestored) {
  PtySession child([] { read_page(numbered_lines(100)); }, 80, 24);
  ASSERT_TRUE(child.wait_for("\x1b[?1049h")) << child.output();
  ASSERT_TRUE(child.wait_for("\x1b[1;1HNavigation: k up, j down, K pageup, J pagedown Exit: Esc and q"));
  child.send("j");
  ASSERT_TRUE(child.wait_for("\x1b[1;1H line 1 ")) << child.output();
  child.send("J");  // a page of 24 rows
  ASSERT_TRUE(child.wait_for("\x1b[1;1Hline 25 ")) << child.output();
  child.send("\x03");  // Ctrl-C is an ordinary key here: the reader stays
  child.send("k");
  ASSERT_TRUE(child.wait_for("\x1b[1;1Hline 24 ")) << child.output();
  child.send("Q");
  ASSERT_TRUE(child.wait_for("|restored|")) << child.output();
  EXPECT_EQ(child.wait_exit(), 0);

  const std::string& out = child.output();
  auto entered = out.find("\x1b[?1049h");
  auto left = out.find("\x1b[?1049l", entered);
  ASSERT_NE(left, std::string::npos);
  EXPECT_LT(out.find("\x1b[?25l", entered), out.find("Navigation"));
  EXPECT_LT(out.find("\x1b[?25h", entered), left);
  EXPECT_LT(left, out.find("|restored|"));
}

TEST(ReaderOnATerminal, ResizeClearsAndANewWidthStartsAtTheTop) {
  // Control characters in the page are dropped before drawing.
  PtySession child([] { read_page("mark\x1b[2Jstill\x07\r\n" + numbered_lines(100)); }, 80, 24);
  ASSERT_TRUE(child.wait_for("\x1b[2;1H mark[2Jstill ")) << child.output();
  child.send("J");
  ASSERT_TRUE(child.wait_for("\x1b[1;1Hline 23 ")) << child.output();
  EXPECT_EQ(child.output().find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(child.output().find('\a'), std::string::npos);

  child.resize(80, 30);  // height only: the position stays
  ASSERT_TRUE(child.wait_for("\x1b[2J\x1b[1;1Hline 23 ")) << child.output();
  child.resize(200, 30);  // 120 columns centred, back at the top
  ASSERT_TRUE(child.wait_for("\x1b[2J\x1b[1;41HNavigation")) << child.output();
  child.send("\x1b");
  ASSERT_TRUE(child.wait_for("|restored|")) << child.output();
  EXPECT_EQ(child.wait_exit(), 0);
}

TEST(ReaderOnATerminal, TerminationWhileReadingRestoresTheTerminal) {
  termios pristine{};
  {
    PtySession idle([] { ::pause(); });
    pristine = idle.settings();
  }
  PtySession child([] { read_page(numbered_lines(10)); }, 80, 24);
  ASSERT_TRUE(child.wait_for("line 10")) << child.output();
  child.kill_with(SIGTERM);
  EXPECT_EQ(child.wait_exit(), 128 + SIGTERM);
  EXPECT_EQ(child.killed_by(), SIGTERM);
  const std::string& out = child.output();
  auto entered = out.find("\x1b[?1049h");
  EXPECT_NE(out.find("\x1b[?1049l", entered), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25h", entered), std::string::npos);
  EXPECT_TRUE(same(child.settings(), pristine));
}

// Under nohup with the terminal window closed every read of the console fails: the reader leaves
// as q does instead of drawing a frame for every failed read.
TEST(ReaderOnATerminal, AConsoleThatHungUpEndsTheReaderAsQDoes) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/nohup.out";
  PtySession child([&] {
    run_as_under_nohup(path, [] {
      read_page(numbered_lines(100));
      say("|left|");
    });
  });
  ASSERT_TRUE(wait_for_file(path, "line 20")) << testing::read_file(path);
  child.hang_up();
  EXPECT_EQ(child.wait_exit(), 0);
  const std::string out = testing::read_file(path);
  EXPECT_LT(out.size(), 64u << 10);
  EXPECT_NE(out.find("|left|"), std::string::npos) << out.substr(0, 2000);
}

// Texts that once took minutes to format: the reader shows them at once and q leaves.
TEST(ReaderOnATerminal, HostileTextsShowAtOnceAndQLeaves) {
  const std::string openers = [] {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "*a ";
    return text;
  }();
  const std::string table = [] {
    std::string text = "|" + std::string(150000, 'x') + "|\r\n|-|\r\n";
    for (int i = 0; i < 30000; ++i) text += "|a|\r\n";
    return text;
  }();
  for (const std::string* page : {&openers, &table}) {
    PtySession child([&] {
      rlimit cpu{10, 10};
      ::setrlimit(RLIMIT_CPU, &cpu);
      read_page(*page);
    });
    ASSERT_TRUE(child.wait_for("Navigation: k up")) << child.output().substr(0, 2000);
    child.send("q");
    ASSERT_TRUE(child.wait_for("|restored|")) << child.output().substr(0, 2000);
    EXPECT_EQ(child.wait_exit(), 0);
  }
}

TEST(ReaderOnATerminal, WithoutAConsoleTheReaderIsAFatalStop) {
  auto outcome =
      testing::run_in_child([] { show_markdown("text", Context::from_env(Env{}, false)); }, {.without_console = true});
  EXPECT_EQ(outcome.status, 101) << outcome.output;
  EXPECT_TRUE(outcome.fatal.starts_with("failed to generate a markdown view: ")) << outcome.fatal;
}

}  // namespace
}  // namespace pressby
