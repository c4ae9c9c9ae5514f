#pragma once
// Running the real binaries from tests with pipes and no console (a pseudo-terminal is PtySession's).

#include <chrono>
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

}  // namespace pressby::testing
