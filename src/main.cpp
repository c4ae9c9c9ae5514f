/*
 * Rebuilds a C-style argv from the program's arguments and returns the driver's result as exit
 * status.
 */
#include <string>
#include <vector>

#include "cli/driver.hpp"
#include "sys/environment.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = pressby::sys::program_arguments(argc, argv);
  std::vector<const char*> pointers;
  // These pointers borrow from `arguments`, which must stay unchanged until run returns.
  for (const auto& argument : arguments) pointers.push_back(argument.c_str());
  // Keeps argv[argc] null; the count passed below excludes it.
  pointers.push_back(nullptr);
  return pressby::run(static_cast<int>(arguments.size()), pointers.data());
}
