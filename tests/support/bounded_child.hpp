#pragma once
// Runs a piece of the program in a forked child under an address-space limit and a wall-clock limit,
// so that a crash, a hang or a runaway allocation of the code under test fails one test instead of
// the whole binary, and hostile inputs are bounded in memory and time without timing anything tightly.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace pressby::testing {

struct ChildLimits {
  // Left out under AddressSanitizer, whose shadow memory needs far more.
  std::size_t address_space_bytes = std::size_t{2} << 30;
  // The child is killed after this long.
  std::chrono::milliseconds wall_clock = std::chrono::seconds(60);
  // The child starts a new session, so it has no controlling terminal (a program started by a
  // service manager or over a pipe).
  bool without_console = false;
};

struct ChildOutcome {
  // The ExitRequest's status, 101 for a fatal stop, 99 for any other exception (its what() on
  // standard error), 0 when the body returned, the status given to _exit, or 128 + signal when a
  // signal ended the child.
  int status = -1;
  int signal = 0;          // the signal that ended the child, 0 when it exited
  bool timed_out = false;  // killed at the wall-clock limit
  std::string output;      // standard output and standard error, in order
  std::string fatal;       // the fatal stop's message
};

// `body` runs in the child with its output captured and the limits applied.
ChildOutcome run_in_child(const std::function<void()>& body, const ChildLimits& limits = {});
ChildOutcome run_in_child(const std::function<void()>& body, std::chrono::milliseconds wall_clock);

// "ok", "fatal: " and the fatal stop's message, "exit status N" (99 for std::bad_alloc when the
// address space ran out), "killed by signal N" or "timed out".
std::string describe(const ChildOutcome& outcome);

// describe() of `step` run under `address_space_bytes` and `seconds`.
std::string run_bounded(const std::function<void()>& step, std::size_t address_space_bytes, unsigned seconds = 60);

}  // namespace pressby::testing
