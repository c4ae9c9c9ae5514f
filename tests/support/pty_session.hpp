#pragma once
// A child process on a fresh pseudo-terminal of a fixed size: either the real binary or a function
// of the program forked from the test. Its output is collected as it arrives, and tests wait for a
// state of the screen with a deadline instead of sleeping.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.hpp"
#include "support/screen_model.hpp"

namespace pressby::testing {

// How long a wait goes on before the test fails: far longer than any state takes on a loaded machine.
inline constexpr std::chrono::milliseconds kPtyDeadline = std::chrono::seconds(20);

class PtySession {
 public:
  // The program `argv` with the environment child_environment(env).
  PtySession(const std::vector<std::string>& argv, const EnvOverrides& env, unsigned short cols = 100,
             unsigned short rows = 30);
  // `body` in a forked child whose controlling terminal is the pseudo-terminal; the child ends with
  // status 0 when `body` returns.
  explicit PtySession(const std::function<void()>& body, unsigned short cols = 80, unsigned short rows = 24);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types `bytes` as a user would.
  void send(std::string_view bytes);
  // Waits until the raw output (since the start) contains `text`; false at the deadline or when the
  // child ended without it.
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout = kPtyDeadline);
  // Waits until the output without escape sequences contains `text`.
  bool wait_for_screen(std::string_view text, std::chrono::milliseconds timeout = kPtyDeadline);
  // Waits until `done` holds for the output without escape sequences.
  bool wait_until(const std::function<bool(const std::string&)>& done,
                  std::chrono::milliseconds timeout = kPtyDeadline);
  // Waits until `done` holds for the terminal as drawn (rows, cursor, alternate screen).
  bool wait_until_drawn(const std::function<bool(const ScreenModel&)>& done,
                        std::chrono::milliseconds timeout = kPtyDeadline);
  // Waits for the child to end and collects the rest of its output; returns its exit status (128 +
  // signal when a signal ended it), or -1 at the deadline.
  int wait_exit(std::chrono::milliseconds timeout = kPtyDeadline);
  // The signal that ended the child, 0 when it exited or still runs.
  int killed_by() const { return signal_; }

  // Changes the terminal's size, as a resized window does (the child gets SIGWINCH).
  void resize(unsigned short cols, unsigned short rows);
  void kill_with(int signal);
  // Closes the terminal as a closed window does: the child's reads fail from now on.
  void hang_up();

  const std::string& output() const { return output_; }
  // The output with escape sequences removed: every line ever printed, in order.
  std::string screen() const;
  // The output drawn on a terminal of the present size.
  ScreenModel drawn() const;
  // The terminal's settings, as seen from outside.
  termios settings() const;
  // The same as text, to compare and print.
  std::string stty() const;
  pid_t pid() const { return pid_; }

 private:
  void pump(std::chrono::milliseconds wait);
  bool wait_until_output(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  int signal_ = 0;
  bool exited_ = false;
  unsigned short cols_;
  unsigned short rows_;
  std::string output_;
  std::string slave_name_;
};

// Removes CSI and OSC sequences and other escape sequences.
std::string strip_ansi(const std::string& text);

// In a child on a PtySession: runs `body` the way nohup runs a program, with hang-ups ignored and
// standard output in the file at `path`. The file may not grow past 16 MiB and the child may not
// spend more than 20 s of CPU (nor live a minute), so code that spins on a console that is gone
// ends instead of filling the disk.
void run_as_under_nohup(const std::string& path, const std::function<void()>& body);

}  // namespace pressby::testing
