#pragma once
// Running the real binaries from tests with pipes and no console (a pseudo-terminal is PtySession's).

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/spawn.hpp"

namespace pressby::testing {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal
};

// Runs `argv` with pipes for stdin/stdout/stderr and no controlling terminal (new session).
RunResult run_process(const std::vector<std::string>& argv, const EnvOverrides& env = {}, const std::string& input = "",
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Where a child's standard output goes, when not into the pipe that RunResult::out reads.
struct StdoutSetup {
  // A file opened for writing (created and emptied): "/dev/full", or a file the test reads afterwards.
  std::optional<std::string> file;
  // The largest file the child may write (RLIMIT_FSIZE), with SIGXFSZ ignored so that a write past it
  // fails with EFBIG instead of killing the child.
  std::optional<std::size_t> file_size_limit;
  // The pipe's reading end is closed before the child writes: its first write meets a closed pipe.
  bool reader_gone = false;
};

// run_process with standard output set up as `stdout_setup` says (RunResult::out stays empty).
RunResult run_process(const std::vector<std::string>& argv, const StdoutSetup& stdout_setup,
                      const EnvOverrides& env = {}, std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Runs build/pressby with the given arguments.
RunResult run_pressby(const std::vector<std::string>& args, const EnvOverrides& env = {});
RunResult run_pressby(const std::vector<std::string>& args, const StdoutSetup& stdout_setup,
                      const EnvOverrides& env = {});

}  // namespace pressby::testing
