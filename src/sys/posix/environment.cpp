/*
 * Copies the process's environment and arguments into owned strings, which later changes to either
 * do not touch.
 */
#include "sys/environment.hpp"

#include <cstring>

extern char** environ;

namespace pressby::sys {

std::vector<std::pair<std::string, std::string>> environment_variables() {
  std::vector<std::pair<std::string, std::string>> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    // The first '=' splits: "A=b=c" gives "A" and "b=c".
    const char* eq = std::strchr(*entry, '=');
    if (eq == nullptr) continue;
    variables.emplace_back(std::string(*entry, static_cast<std::size_t>(eq - *entry)), std::string(eq + 1));
  }
  return variables;
}

std::vector<std::string> program_arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace pressby::sys
