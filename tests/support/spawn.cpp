#include "support/spawn.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/scoped.hpp"

namespace pressby::testing {
namespace {

// The strings' own storage, ended by a null pointer, as execve takes them.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

pid_t fork_flushed() {
  // What the test wrote but did not flush yet must not come out of the child a second time.
  std::fflush(stdout);
  std::fflush(stderr);
  return ::fork();
}

}  // namespace

std::vector<std::string> child_environment(const EnvOverrides& overrides) {
  // A home of the test run's own, so no child reads the user's configuration or writes into the user's
  // history; tests that need a home with something in it give their own.
  static const TempDir run_home;
  std::map<std::string, std::optional<std::string>> vars;
  for (const char* name : {"PATH", "LANG"}) {
    if (const char* value = std::getenv(name)) vars[name] = value;
  }
  vars["HOME"] = run_home.path();
  vars["TERM"] = "xterm-256color";
  for (const auto& [name, value] : overrides) vars[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) {
    if (value) out.push_back(name + "=" + *value);
  }
  return out;
}

pid_t spawn_program(const std::vector<std::string>& argv, const EnvOverrides& env, const ChildSetup& setup) {
  std::vector<std::string> args = argv;
  std::vector<std::string> envs = child_environment(env);
  const auto c_args = c_strings(args);
  const auto c_env = c_strings(envs);
  const pid_t pid = fork_flushed();
  if (pid == 0) {
    if (setup) setup();
    ::execve(c_args[0], c_args.data(), c_env.data());
    ::_exit(127);
  }
  return pid;
}

pid_t spawn_function(const std::function<int()>& body, const ChildSetup& setup) {
  const pid_t pid = fork_flushed();
  if (pid == 0) {
    if (setup) setup();
    ::_exit(body());
  }
  return pid;
}

}  // namespace pressby::testing
