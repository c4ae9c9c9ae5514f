#pragma once
// Runs a piece of the program in a forked child, so that a crash, a hang or a runaway allocation of
// the code under test fails one test instead of the whole binary.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "core/failure.hpp"
#include "support/scoped.hpp"

namespace pressby::testing {

struct ChildOutcome {
  int status = -1;  // the ExitRequest's status, 101 for a fatal stop, 0 on return, 128 + signal when killed
  bool timed_out = false;
  std::string output;  // standard output and standard error, in order
  std::string fatal;   // the fatal stop's message
};

// `body` runs in the child with its output captured, under an address-space limit (left out under
// AddressSanitizer, which reserves a large shadow); the child is killed after `timeout`.
inline ChildOutcome run_in_child(const std::function<void()>& body,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  TempDir scratch;
  const std::string output_path = scratch.path() + "/output";
  const std::string fatal_path = scratch.path() + "/fatal";
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__)
    rlimit limit{.rlim_cur = rlim_t{2} << 30, .rlim_max = rlim_t{2} << 30};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
    int out = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(out, 2);
    int status = 0;
    try {
      body();
    } catch (const ExitRequest& end) {
      status = end.status;
    } catch (const FatalError& stop) {
      int file = ::open(fatal_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      [[maybe_unused]] auto written = ::write(file, stop.message().data(), stop.message().size());
      status = 101;
    } catch (...) {
      status = 99;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
  }
  ChildOutcome outcome;
  int raw = 0;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (::waitpid(pid, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &raw, 0);
      outcome.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  try {
    outcome.output = read_file(output_path);
  } catch (...) {
  }
  try {
    outcome.fatal = read_file(fatal_path);
  } catch (...) {
  }
  return outcome;
}

}  // namespace pressby::testing
