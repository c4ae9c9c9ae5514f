// Job control on a real pseudo-terminal: stopped by the suspend key or the stop signal, a menu and the
// reader give the terminal back as they do on exit; continued, they take it again and draw afresh.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "reader/frame.hpp"
#include "reader/viewer.hpp"
#include "support/pty_session.hpp"
#include "support/screen_model.hpp"
#include "tui/select.hpp"

namespace pressby::tui {
namespace {

using namespace std::chrono_literals;
using pressby::testing::ScreenModel;

void say(std::string_view text) { [[maybe_unused]] auto n = ::write(STDOUT_FILENO, text.data(), text.size()); }

// Runs `job` the way a shell runs a foreground job: in a process group of its own that owns the
// terminal, with this process (the session's leader) waiting beside it. Stop signals do nothing to a
// process group without such a parent. Reports "job:<pid>|" once it started and "stopped|" every time
// the job stops (after the job gave the terminal back, so the report lands where the job left the
// cursor).
void as_foreground_job(const std::function<void()>& job) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGTTOU, SIG_IGN);  // as shells do: a process group not yet in front may still take the terminal
    ::setpgid(0, 0);
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    job();
    _exit(0);
  }
  ::setpgid(pid, pid);
  ::signal(SIGTTOU, SIG_IGN);
  ::tcsetpgrp(STDIN_FILENO, pid);
  say("job:" + std::to_string(pid) + "|");
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WUNTRACED) != pid) _exit(7);
    if (WIFSTOPPED(status)) {
      say("stopped|");
      continue;
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 9);
  }
}

pid_t job_pid(testing::PtySession& child) {
  if (!child.wait_for("|")) return -1;
  const std::string& out = child.output();
  auto at = out.find("job:");
  return at == std::string::npos ? -1 : static_cast<pid_t>(std::stol(out.substr(at + 4)));
}

bool is_raw(const termios& t) { return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

// Waits (10 s at most) until the terminal's modes are raw again.
bool wait_for_raw_mode(const testing::PtySession& child) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!is_raw(child.settings())) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

termios pristine_settings() {
  testing::PtySession idle([] { ::pause(); });
  return idle.settings();
}

bool same(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

ScreenModel screen_of(const testing::PtySession& child, std::size_t cols = 80, std::size_t rows = 24) {
  ScreenModel screen(cols, rows);
  screen.feed(child.output());
  return screen;
}

// How many rows of the screen show `text`.
int rows_showing(const ScreenModel& screen, std::string_view text, std::size_t rows = 24) {
  int count = 0;
  for (std::size_t r = 0; r < rows; ++r) count += screen.line(r).find(text) != std::string::npos;
  return count;
}

const std::vector<std::string> kLangs = {"JavaScript", "Rust", "Go", "Python", "Php", "Cpp"};

void language_prompt() {
  auto chosen = run_select(kLangs, PromptText{.question = "Which language do you want to check news?"}, false);
  say(chosen ? "chosen:" + std::to_string(*chosen) + "|" : std::string("failed|"));
}

// The two ways a user stops a program: the suspend key (raw mode delivers it as a byte) and the
// stop signal (kill -TSTP).
struct Stop {
  const char* name;
  std::function<void(testing::PtySession&, pid_t)> stop;
};
const std::vector<Stop> kStops = {
    {"Ctrl-Z", [](testing::PtySession& child, pid_t) { child.send("\x1a"); }},
    {"SIGTSTP", [](testing::PtySession&, pid_t pid) { ::kill(pid, SIGTSTP); }},
};

TEST(JobControl, AStoppedMenuGivesTheTerminalBackAndDrawsItselfAgainWhenContinued) {
  const termios pristine = pristine_settings();
  for (const Stop& way : kStops) {
    SCOPED_TRACE(way.name);
    testing::PtySession child([] { as_foreground_job(language_prompt); });
    const pid_t pid = job_pid(child);
    ASSERT_GT(pid, 0) << child.output();
    ASSERT_TRUE(child.wait_for("type to filter]")) << child.output();
    ASSERT_TRUE(is_raw(child.settings()));

    way.stop(child, pid);
    ASSERT_TRUE(child.wait_for("stopped|")) << child.output();
    // Cooked mode as before the prompt, and the frame taken away rather than left for the shell to
    // write over.
    EXPECT_TRUE(same(child.settings(), pristine));
    {
      auto screen = screen_of(child);
      EXPECT_EQ(rows_showing(screen, "Which language"), 0) << child.output();
      EXPECT_TRUE(screen.cursor_visible());
    }

    const std::size_t stopped_at = child.output().size();
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(wait_for_raw_mode(child));
    // The continued prompt answers keys at once, unechoed.
    child.send("\x1b[B");
    ASSERT_TRUE(child.wait_for("> Rust")) << child.output();
    EXPECT_NE(child.output().find("? Which language do you want to check news?", stopped_at), std::string::npos);
    {
      // One whole frame, the cursor after the question where typed characters appear.
      auto screen = screen_of(child);
      EXPECT_EQ(rows_showing(screen, "Which language"), 1) << child.output();
      EXPECT_EQ(rows_showing(screen, "type to filter]"), 1) << child.output();
      EXPECT_NE(screen.line(screen.row()).find("? Which language do you want to check news?"), std::string::npos);
    }
    child.send("\r");
    ASSERT_TRUE(child.wait_for("chosen:1|")) << child.output();
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_TRUE(same(child.settings(), pristine));
  }
}

void reader_job() {
  std::string page;
  for (int i = 1; i <= 200; ++i) page += "row " + std::to_string(1000 + i) + "\n\n";
  const std::string text = reader_text(key_line(false), page);
  say(run_viewer(text, reader_skin()) ? "left|" : "failed|");
}

TEST(JobControl, AStoppedReaderLeavesTheAlternateScreenAndTakesItBackWhenContinued) {
  const termios pristine = pristine_settings();
  for (const Stop& way : kStops) {
    SCOPED_TRACE(way.name);
    testing::PtySession child([] { as_foreground_job(reader_job); });
    const pid_t pid = job_pid(child);
    ASSERT_GT(pid, 0) << child.output();
    ASSERT_TRUE(child.wait_for("row 1005")) << child.output();
    ASSERT_TRUE(is_raw(child.settings()));

    way.stop(child, pid);
    ASSERT_TRUE(child.wait_for("stopped|")) << child.output();
    EXPECT_TRUE(same(child.settings(), pristine));
    {
      // As on exit: cursor shown, then the main screen.
      auto screen = screen_of(child);
      EXPECT_FALSE(screen.alternate());
      EXPECT_TRUE(screen.cursor_visible());
      const std::string& out = child.output();
      auto drawn = out.find("row 1005");
      EXPECT_LT(out.find("\x1b[?25h", drawn), out.find("\x1b[?1049l", drawn));
    }

    ::kill(pid, SIGCONT);
    ASSERT_TRUE(wait_for_raw_mode(child));
    // A page further down shows only once the continued reader reads keys again.
    child.send("J");
    ASSERT_TRUE(child.wait_for("row 1018")) << child.output();
    {
      auto screen = screen_of(child);
      EXPECT_TRUE(screen.alternate());
      EXPECT_FALSE(screen.cursor_visible());
      EXPECT_EQ(rows_showing(screen, "row 1018"), 1);
    }
    child.send("q");
    ASSERT_TRUE(child.wait_for("left|")) << child.output();
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_TRUE(same(child.settings(), pristine));
  }
}

// A stop the program cannot see coming (SIGSTOP): once continued it takes the terminal again (the
// shell may have changed it meanwhile) and draws the whole screen afresh.
TEST(JobControl, AReaderStoppedFromOutsideDrawsAfreshWhenContinued) {
  testing::PtySession child([] { as_foreground_job(reader_job); });
  const pid_t pid = job_pid(child);
  ASSERT_GT(pid, 0) << child.output();
  ASSERT_TRUE(child.wait_for("row 1005")) << child.output();
  ::kill(pid, SIGSTOP);
  ASSERT_TRUE(child.wait_for("stopped|")) << child.output();
  ::kill(pid, SIGCONT);
  // The alternate screen and the hidden cursor asked for again, then the screen cleared and drawn.
  ASSERT_TRUE(child.wait_for("\x1b[?1049h\x1b[?25l\x1b[2J")) << child.output();
  EXPECT_TRUE(is_raw(child.settings()));
  child.send("J");
  ASSERT_TRUE(child.wait_for("row 1018")) << child.output();
  child.send("q");
  ASSERT_TRUE(child.wait_for("left|")) << child.output();
}

}  // namespace
}  // namespace pressby::tui
