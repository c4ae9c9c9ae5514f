// The program's lines on standard output and error: lost output ends the run or its status, a reader that
// has gone does not.
#include "core/output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "core/failure.hpp"

namespace pressby {
namespace {

// Runs `step` with standard output on `fd` (SIGPIPE ignored, so a closed pipe shows as a failed write)
// and gives back the OutputLost description it ended with, if it did.
std::optional<std::string> lost_with_stdout_on(int fd, const std::function<void()>& step) {
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(fd, STDOUT_FILENO);
  std::optional<std::string> lost;
  try {
    step();
  } catch (const OutputLost& end) {
    lost = end.description;
  }
  std::fflush(stdout);
  std::clearerr(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::signal(SIGPIPE, previous);
  return lost;
}

TEST(PrintOut, LostOutputEndsTheRunAndAClosedPipeDoesNot) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  const std::string lost = "cannot write to standard output: No space left on device";
  struct Case {
    std::string name;
    int fd;
    std::function<void()> step;
    std::optional<std::string> ending;
  };
  const Case cases[] = {
      {"a line", full, [] { print_out("a line\n"); }, lost},
      {"nothing held", full, [] { finish_output(); }, std::nullopt},
      {"held by stdio", full, [] { std::fputs("held\n", stdout), finish_output(); }, lost},
      {"a line to a closed pipe", ends[1], [] { print_out("a line\n"); }, std::nullopt},
      {"held for a closed pipe", ends[1], [] { std::fputs("held\n", stdout), finish_output(); }, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(lost_with_stdout_on(c.fd, c.step), c.ending) << c.name;
  ::close(full);
  ::close(ends[1]);
}

// A line for standard error that cannot go out is kept as lost (the run's status is all that can tell
// of it) and the work goes on; the loss is taken once.
TEST(PrintErr, ALostLineIsKeptForTheStatusAndAClosedPipeIsNot) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  struct Case {
    std::string name;
    int fd;
    bool lost;
  };
  const Case cases[] = {{"a full device", full, true}, {"a closed pipe", ends[1], false}};
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  (void)take_error_output_loss();
  for (const auto& c : cases) {
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(c.fd, STDERR_FILENO);
    EXPECT_NO_THROW(print_err("a warning\n")) << c.name;
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_EQ(take_error_output_loss(), c.lost) << c.name;
    EXPECT_FALSE(take_error_output_loss()) << c.name;
  }
  std::signal(SIGPIPE, previous);
  ::close(full);
  ::close(ends[1]);
}

}  // namespace
}  // namespace pressby
