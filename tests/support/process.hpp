#pragma once
// Running the real binaries from tests: with pipes (RunResult) or in a pseudo-terminal (PtySession).

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pressby::testing {

// A minimal environment for a child: PATH, HOME, TERM and LANG, plus the given variables.
// Variables mapped to std::nullopt are removed.
using EnvOverrides = std::map<std::string, std::optional<std::string>>;
std::vector<std::string> child_environment(const EnvOverrides& overrides);

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal
};

// Runs `argv` with pipes for stdin/stdout/stderr and no controlling terminal (new session).
RunResult run_process(const std::vector<std::string>& argv, const EnvOverrides& env = {}, const std::string& input = "",
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Runs build/pressby with the given arguments.
RunResult run_pressby(const std::vector<std::string>& args, const EnvOverrides& env = {});

// The real binary in a pseudo-terminal of a fixed size. Output is collected as it arrives;
// screen() is the output with ANSI escape sequences removed.
class PtySession {
 public:
  PtySession(const std::vector<std::string>& argv, const EnvOverrides& env, unsigned short cols = 100,
             unsigned short rows = 30);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void send(const std::string& bytes);
  // Waits until the raw output (since the start) contains `text`; false on timeout or exit.
  bool wait_for(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until the ANSI-stripped output contains `text`.
  bool wait_for_screen(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until `done` holds for the screen text.
  bool wait_until(const std::function<bool(const std::string&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for the process to end; returns its status (128 + signal), or -1 on timeout.
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void resize(unsigned short cols, unsigned short rows);
  void kill_with(int signal);

  const std::string& output() const { return output_; }
  std::string screen() const;
  // `stty -g` of the pseudo-terminal, as seen from outside.
  std::string stty() const;
  pid_t pid() const { return pid_; }

 private:
  void pump(std::chrono::milliseconds wait);

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  bool exited_ = false;
  std::string output_;
  std::string slave_name_;
};

// Removes CSI and OSC sequences and other escape sequences.
std::string strip_ansi(const std::string& text);

}  // namespace pressby::testing
