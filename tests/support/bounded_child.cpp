#include "support/bounded_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>

#include "core/failure.hpp"
#include "support/eintr.hpp"
#include "support/spawn.hpp"

namespace pressby::testing {
namespace {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

void write_all(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = retry_on_eintr([&] { return ::write(fd, text.data() + done, text.size() - done); });
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// In the child: runs `body` and turns the way it ended into an exit status; a fatal stop's message
// goes down `report`.
int status_of(const std::function<void()>& body, int report) {
  int status = 0;
  try {
    body();
  } catch (const ExitRequest& end) {
    status = end.status;
  } catch (const FatalError& stop) {
    write_all(report, stop.message());
    status = 101;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "exception: %s\n", error.what());
    status = 99;
  } catch (...) {
    status = 99;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}

// Appends what `fd` holds now; false once the writing side is closed.
bool drain(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    ssize_t n = retry_on_eintr([&] { return ::read(fd, buffer, sizeof buffer); });
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    return n < 0 && errno == EAGAIN;
  }
}

}  // namespace

ChildOutcome run_in_child(const std::function<void()>& body, const ChildLimits& limits) {
  ChildOutcome outcome;
  int output[2];
  int report[2];
  if (::pipe2(output, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return outcome;
  }
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(output[0]);
    ::close(output[1]);
    ADD_FAILURE() << "pipe failed";
    return outcome;
  }
  const auto in_child = [&] {
    if (limits.without_console) ::setsid();
    if (!kSanitized) {
      rlimit limit{.rlim_cur = limits.address_space_bytes, .rlim_max = limits.address_space_bytes};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(output[1], STDERR_FILENO);
  };
  const pid_t pid = spawn_function([&] { return status_of(body, report[1]); }, in_child);
  ::close(output[1]);
  ::close(report[1]);
  if (pid < 0) {
    ::close(output[0]);
    ::close(report[0]);
    ADD_FAILURE() << "fork failed";
    return outcome;
  }

  // Both pipes are read while the child runs, so a talkative child never blocks on a full pipe.
  for (int fd : {output[0], report[0]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  pollfd fds[2] = {{output[0], POLLIN, 0}, {report[0], POLLIN, 0}};
  std::string* into[2] = {&outcome.output, &outcome.fatal};
  const auto deadline = Clock::now() + limits.wall_clock;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      outcome.timed_out = true;
      break;
    }
    if (retry_on_eintr([&] { return ::poll(fds, 2, static_cast<int>(left)); }) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0 && fds[i].revents != 0 && !drain(fds[i].fd, *into[i])) fds[i].fd = -1;
    }
  }
  int raw = 0;
  retry_on_eintr([&] { return ::waitpid(pid, &raw, 0); });
  for (int i = 0; i < 2; ++i) drain(i == 0 ? output[0] : report[0], *into[i]);  // what came before the kill
  ::close(output[0]);
  ::close(report[0]);
  if (WIFSIGNALED(raw)) {
    outcome.signal = WTERMSIG(raw);
    outcome.status = 128 + outcome.signal;
  } else {
    outcome.status = WEXITSTATUS(raw);
  }
  return outcome;
}

ChildOutcome run_in_child(const std::function<void()>& body, std::chrono::milliseconds wall_clock) {
  return run_in_child(body, ChildLimits{.wall_clock = wall_clock});
}

std::string describe(const ChildOutcome& outcome) {
  if (outcome.timed_out) return "timed out";
  if (outcome.signal != 0) return "killed by signal " + std::to_string(outcome.signal);
  if (outcome.status == 101) return "fatal: " + outcome.fatal;
  if (outcome.status == 0) return "ok";
  return "exit status " + std::to_string(outcome.status);
}

std::string run_bounded(const std::function<void()>& step, std::size_t address_space_bytes, unsigned seconds) {
  return describe(run_in_child(
      step, ChildLimits{.address_space_bytes = address_space_bytes, .wall_clock = std::chrono::seconds(seconds)}));
}

}  // namespace pressby::testing
