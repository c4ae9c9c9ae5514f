#pragma once
// Starting a child process, the one way every test runner does it: the program's arguments and
// environment are made into C arrays before the fork (the parent may run server threads, so the child
// allocates nothing), then the child sets up its descriptors, session and limits, and either runs the
// program or a function of the test binary.

#include <sys/types.h>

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

// What runs in the child before the program or the function: only calls that are safe after a fork
// (dup2, setsid, setrlimit, signal, open, _exit).
using ChildSetup = std::function<void()>;

// Forks a child that runs `setup`, then executes `argv` (argv[0] a path) with the environment
// child_environment(env); it exits with status 127 when the program cannot be executed. Returns the
// child's process id, or -1 when the fork failed.
pid_t spawn_program(const std::vector<std::string>& argv, const EnvOverrides& env, const ChildSetup& setup = {});

// Forks a child that runs `setup`, then `body`, and exits with the status `body` returns (without
// running the test binary's exit handlers). Returns the child's process id, or -1 when the fork failed.
pid_t spawn_function(const std::function<int()>& body, const ChildSetup& setup = {});

}  // namespace pressby::testing
