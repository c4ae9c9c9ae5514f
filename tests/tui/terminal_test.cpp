// Key decoding as plain data, and the terminal session on a real pseudo-terminal: raw mode, the
// restore on every way out, resize events and keys read from the console.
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

// Feeds byte strings to a fresh KeyDecoder and compares the keys that come out, checks
// terminal_size on a pipe and on pseudo-terminals, then runs whole sessions in child processes.
// The child functions announce progress with markers such as ready| and closed|, and name the
// stage that failed by exit code. The parent waits for a marker before it types, resizes or sends
// a signal, so the order of events is fixed. Once the child has ended, its terminal settings are
// compared with those of a newly opened pseudo-terminal.
std::vector<Key> decode(std::string_view bytes, bool then_timeout = false) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (char byte : bytes) decoder.feed(byte, keys);
  // An unfinished sequence yields no key by itself, so a case that ends midway needs the timeout
  // to show what was held.
  if (then_timeout) decoder.timeout(keys);
  return keys;
}

Key k(KeyCode code, std::string text = {}) { return Key{code, std::move(text)}; }

TEST(KeyDecoder, DecodesEveryKeyTheProgramReads) {
  struct Case {
    std::string_view bytes;
    std::vector<Key> keys;
  };
  // Each row lists the complete output, so a surplus key fails as well as a missing one. A C++ hex
  // escape swallows every hex digit after it: a row for ESC followed by a digit or a letter from a
  // to f needs its literal split in two.
  const Case cases[] = {
      {"a", {k(KeyCode::Char, "a")}},
      {" ", {k(KeyCode::Char, " ")}},
      {"\r", {k(KeyCode::Enter)}},
      {"\n", {k(KeyCode::Enter)}},
      {"\x7f", {k(KeyCode::Backspace)}},
      {"\x08", {k(KeyCode::Backspace)}},
      {"\t", {k(KeyCode::Tab)}},
      {"\x03", {k(KeyCode::CtrlC)}},
      {"\x01", {k(KeyCode::Unknown)}},
      {"\x1b[A", {k(KeyCode::Up)}},
      {"\x1b[B", {k(KeyCode::Down)}},
      {"\x1b[C", {k(KeyCode::Right)}},
      {"\x1b[D", {k(KeyCode::Left)}},
      {"\x1bOA", {k(KeyCode::Up)}},
      {"\x1bOB", {k(KeyCode::Down)}},
      {"\x1bOH", {k(KeyCode::Home)}},
      {"\x1bOF", {k(KeyCode::End)}},
      {"\x1b[H", {k(KeyCode::Home)}},
      {"\x1b[F", {k(KeyCode::End)}},
      {"\x1b[1~", {k(KeyCode::Home)}},
      {"\x1b[7~", {k(KeyCode::Home)}},
      {"\x1b[4~", {k(KeyCode::End)}},
      {"\x1b[8~", {k(KeyCode::End)}},
      {"\x1b[3~", {k(KeyCode::Delete)}},
      {"\x1b[5~", {k(KeyCode::PageUp)}},
      {"\x1b[6~", {k(KeyCode::PageDown)}},
      {"\x1b[1;5A", {k(KeyCode::Up)}},  // modifiers are ignored
      {"\x1b[15~", {k(KeyCode::Unknown)}},
      {"\x1b[<0;3;4M", {k(KeyCode::Unknown)}},
      // UTF-8 characters arrive whole; broken ones never reach the filter as text.
      {"\xc3\xa9", {k(KeyCode::Char, "\xc3\xa9")}},
      {"\xe2\x82\xac", {k(KeyCode::Char, "\xe2\x82\xac")}},
      {"\xf0\x9f\x8c\x8d", {k(KeyCode::Char, "\xf0\x9f\x8c\x8d")}},
      {"\xc2\x9b", {k(KeyCode::Unknown)}},  // C1 CSI
      {"\x80", {k(KeyCode::Unknown)}},
      {"\xe0\x80\x80", {k(KeyCode::Unknown), k(KeyCode::Unknown), k(KeyCode::Unknown)}},
      {"\xc3x", {k(KeyCode::Unknown), k(KeyCode::Char, "x")}},
      // Sequences back to back, and what follows a broken one.
      {"\x1b[B\r", {k(KeyCode::Down), k(KeyCode::Enter)}},
      {"PY", {k(KeyCode::Char, "P"), k(KeyCode::Char, "Y")}},
      {"\x1b\x1b[A", {k(KeyCode::Esc), k(KeyCode::Up)}},
      // Alt with a character comes as ESC and the character: the key counts, its modifier does not.
      {"\x1bq", {k(KeyCode::Char, "q")}},
      {"\x1bj", {k(KeyCode::Char, "j")}},
      {"\x1bJ", {k(KeyCode::Char, "J")}},
      {"\x1b\r", {k(KeyCode::Esc), k(KeyCode::Enter)}},
      {"\x1b[\x03", {k(KeyCode::Unknown), k(KeyCode::CtrlC)}},
  };
  for (const auto& c : cases) {
    // PrintToString escapes control bytes, so a failing row does not send its raw sequence to the
    // screen of whoever runs the tests.
    EXPECT_EQ(decode(c.bytes), c.keys) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeout) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.feed('\x1b', keys);
  // ESC may be the Esc key or the first byte of an arrow key; feed cannot tell, so it reports
  // nothing and only the timeout settles it.
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.timeout(keys);
  EXPECT_EQ(keys, std::vector<Key>{k(KeyCode::Esc)});
  EXPECT_FALSE(decoder.pending());

  struct Case {
    std::string_view bytes;
    std::vector<Key> keys;
  };
  // Input cut off midway gives one Unknown for everything held, not one per byte: the two bytes of
  // the unfinished character \xe2\x82 make a single key. The empty row shows that a timeout with
  // nothing held adds no key.
  const Case partial[] = {
      {"\x1b[", {k(KeyCode::Unknown)}},
      {"\x1b[5", {k(KeyCode::Unknown)}},
      {"\x1bO", {k(KeyCode::Unknown)}},
      {"\xe2\x82", {k(KeyCode::Unknown)}},
      {"", {}},
  };
  for (const auto& c : partial) {
    EXPECT_EQ(decode(c.bytes, true), c.keys) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, OverlongSequenceIsDroppedNotBuffered) {
  // 103 bytes: the two that open the sequence, a hundred digits and a final A, which would read as
  // Up if the digits were simply skipped.
  std::string garbage = "\x1b[" + std::string(100, '1') + "A";
  auto keys = decode(garbage);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), k(KeyCode::Unknown));
  KeyDecoder decoder;
  std::vector<Key> out;
  for (char byte : garbage) decoder.feed(byte, out);
  // Nothing may stay held after the last byte, or the next key typed would be taken for part of
  // the garbage.
  EXPECT_FALSE(decoder.pending());
}

TEST(TerminalSize, FallsBackToFiftyByTwentyOffATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(terminal_size(fds[0]), (Size{50, 20}));
  ::close(fds[0]);
  ::close(fds[1]);

  int master = -1, slave = -1;
  // With a zeroed winsize the size query succeeds but reports 0x0, so the fallback has to cover
  // that answer as well as a failed query.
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

// Returns the settings the system gives a new pseudo-terminal, or a zeroed struct when none can be
// opened. Comparing against it assumes that the child's terminal started from the same defaults.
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

// Compares the flags and control characters one by one; line speeds are left out, and memcmp would
// also compare padding.
bool same(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// Writes straight to the descriptor: a stdio buffer could hold back a marker the parent is waiting
// for, and _exit would drop it.
void say(std::string_view text) { [[maybe_unused]] auto n = ::write(STDOUT_FILENO, text.data(), text.size()); }

std::string describe(const Event& event) {
  if (const auto* resize = std::get_if<ResizeEvent>(&event)) {
    return "resize:" + std::to_string(resize->size.cols) + "x" + std::to_string(resize->size.rows);
  }
  // std::get throws for an event that is neither a resize nor a key.
  const Key& key = std::get<Key>(event);
  // Indexed by the value of KeyCode, so the names must stand in the order of its enumerators; a
  // new key code needs its name at the same position.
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
    // Esc is reported before the loop ends, so the parent sees it in the output too.
    if (auto* key = std::get_if<Key>(&*event); key && key->code == KeyCode::Esc) break;
  }
  // Destroys the session while the process still runs, so that closed| can only follow what the
  // destructor wrote.
  session->reset();
  say("closed|");
}

TEST(TerminalSession, ReadsKeysAndResizesThenRestoresEverything) {
  PtySession child(full_session_echoing_events);
  ASSERT_TRUE(child.wait_for("ready|")) << child.output();
  termios raw = child.settings();
  // With ISIG off, the \x03 sent below arrives as a key instead of raising SIGINT in the child.
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  child.send("a\x1b[5~\xc3\xa9\x03q");
  // Waiting for the last key keeps the resize from landing among the keys, which the single string
  // searched for below relies on.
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
    // Tells a real death by signal from an ordinary exit with the same number, such as 143 for
    // SIGTERM (128 + 15).
    EXPECT_EQ(child.killed_by(), signal);
    const std::string& out = child.output();
    auto ready = out.find("ready|");
    // The search starts at ready|, so only what was written after the setup counts.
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
  // Reached only when the write to the closed pipe did not end the process, so status 5 fails the
  // test.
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
  // The status is turned round: 0 means that open failed, as it should without a console.
  auto outcome = testing::run_in_child([] { _exit(TerminalSession::open() ? 1 : 0); }, {.without_console = true});
  EXPECT_EQ(outcome.status, 0) << outcome.output;
}

}  // namespace
}  // namespace pressby::tui
