// The terminal session on a real pseudo-terminal: raw mode, the restore on every way out, resize events
// and keys read from the console.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/bounded_child.hpp"
#include "support/pty_session.hpp"
#include "tui/terminal.hpp"

namespace pressby::tui {
namespace {

using testing::PtySession;

using namespace std::chrono_literals;

TEST(TerminalSize, FallsBackToFiftyByTwentyOffATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(terminal_size(fds[0]), (Size{50, 20}));
  ::close(fds[0]);
  ::close(fds[1]);

  int master = -1, slave = -1;
  winsize empty{};
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &empty), 0);
  EXPECT_EQ(terminal_size(slave), (Size{50, 20}));
  winsize real{};
  real.ws_col = 200;
  real.ws_row = 61;
  ::ioctl(master, TIOCSWINSZ, &real);
  EXPECT_EQ(terminal_size(slave), (Size{200, 61}));
  ::close(master);
  ::close(slave);
}

termios pristine_settings() {
  int master = -1, slave = -1;
  termios t{};
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    ::tcgetattr(slave, &t);
    ::close(master);
    ::close(slave);
  }
  return t;
}

bool same(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

void say(std::string_view text) { [[maybe_unused]] auto n = ::write(STDOUT_FILENO, text.data(), text.size()); }

std::string describe(const Event& event) {
  if (const auto* resize = std::get_if<ResizeEvent>(&event)) {
    return "resize:" + std::to_string(resize->size.cols) + "x" + std::to_string(resize->size.rows);
  }
  const Key& key = std::get<Key>(event);
  static const char* const names[] = {"Char",  "Enter",  "Esc",      "Backspace", "Tab", "Up",     "Down",  "Left",
                                      "Right", "PageUp", "PageDown", "Home",      "End", "Delete", "CtrlC", "Unknown"};
  return std::string(names[static_cast<int>(key.code)]) + (key.text.empty() ? "" : ":" + key.text);
}

// Opens a full session (raw mode, hidden cursor, alternate screen) and reports events until Esc.
void full_session_echoing_events() {
  auto session = TerminalSession::open();
  if (!session) _exit(3);
  auto& s = **session;
  if (!s.enter_alternate_screen() || !s.enable_raw_mode() || !s.hide_cursor()) _exit(4);
  say("ready|");
  for (;;) {
    auto event = s.read_event();
    if (!event) _exit(5);
    say(describe(*event) + "|");
    if (auto* key = std::get_if<Key>(&*event); key && key->code == KeyCode::Esc) break;
  }
  session->reset();
  say("closed|");
}

TEST(TerminalSession, ReadsKeysAndResizesThenRestoresEverything) {
  PtySession child(full_session_echoing_events);
  ASSERT_TRUE(child.wait_for("ready|")) << child.output();
  termios raw = child.settings();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  child.send("a\x1b[5~\xc3\xa9\x03q");
  ASSERT_TRUE(child.wait_for("Char:q|")) << child.output();
  child.resize(77, 11);
  ASSERT_TRUE(child.wait_for("resize:77x11|")) << child.output();
  child.send("\x1b");  // alone: Esc after the escape timeout
  ASSERT_TRUE(child.wait_for("closed|")) << child.output();
  EXPECT_EQ(child.wait_exit(), 0);

  const std::string& out = child.output();
  EXPECT_NE(out.find("ready|Char:a|PageUp|Char:\xc3\xa9|CtrlC|Char:q|resize:77x11|Esc|"), std::string::npos) << out;
  // Undone in the order raw mode, cursor, alternate screen, and before the session is gone.
  auto shown = out.find("\x1b[?25h");
  auto left = out.find("\x1b[?1049l");
  ASSERT_NE(shown, std::string::npos);
  ASSERT_NE(left, std::string::npos);
  EXPECT_LT(out.find("\x1b[?1049h"), out.find("ready|"));
  EXPECT_LT(shown, left);
  EXPECT_LT(left, out.find("closed|"));
  EXPECT_TRUE(same(child.settings(), pristine_settings()));
}

TEST(TerminalSession, TerminatingSignalsRestoreTheTerminalThenEndTheProcess) {
  // SIGPIPE: standard output piped into a program that has gone (pressby today | head).
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
    PtySession child(full_session_echoing_events);
    ASSERT_TRUE(child.wait_for("ready|")) << child.output();
    termios saved_view = pristine_settings();
    child.kill_with(signal);
    EXPECT_EQ(child.wait_exit(), 128 + signal);
    EXPECT_EQ(child.killed_by(), signal);
    const std::string& out = child.output();
    auto ready = out.find("ready|");
    EXPECT_NE(out.find("\x1b[?25h", ready), std::string::npos) << "signal " << signal;
    EXPECT_NE(out.find("\x1b[?1049l", ready), std::string::npos) << "signal " << signal;
    EXPECT_TRUE(same(child.settings(), saved_view)) << "signal " << signal;
  }
}

// Standard output is a pipe whose reader has quit: the first write ends the process with SIGPIPE, and
// the cursor sequence that cannot go down the pipe any more goes to the console.
void session_writing_into_a_closed_pipe() {
  ::signal(SIGPIPE, SIG_DFL);
  int fds[2];
  if (::pipe(fds) != 0) _exit(6);
  ::close(fds[0]);
  ::dup2(fds[1], STDOUT_FILENO);
  auto session = TerminalSession::open();
  if (!session) _exit(3);
  if (!(*session)->enable_raw_mode()) _exit(4);
  (void)(*session)->hide_cursor();
  _exit(5);
}

TEST(TerminalSession, BrokenOutputPipeRestoresTheConsoleThenEndsTheProcess) {
  PtySession child(session_writing_into_a_closed_pipe);
  EXPECT_EQ(child.wait_exit(), 128 + SIGPIPE);
  EXPECT_EQ(child.killed_by(), SIGPIPE);
  EXPECT_NE(child.output().find("\x1b[?25h"), std::string::npos) << child.output();
  EXPECT_TRUE(same(child.settings(), pristine_settings()));
}

TEST(TerminalSession, WithoutAConsoleOpenFails) {
  auto outcome = testing::run_in_child([] { _exit(TerminalSession::open() ? 1 : 0); }, {.without_console = true});
  EXPECT_EQ(outcome.status, 0) << outcome.output;
}

}  // namespace
}  // namespace pressby::tui
