#pragma once
// Starting other programs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pressby::sys {

// Starts `argv[0]` with the arguments as given, without a shell, and does not wait for it: it outlives
// the program and its output goes nowhere. A program name without a path is looked up on PATH. True
// when the program started.
bool start_detached(const std::vector<std::string>& argv);

// The system's program that opens a link in the user's browser (xdg-open; open on macOS), searched
// along `search_path` (the PATH variable; the system's default list when it is unset). Nothing when it
// is not installed.
std::optional<std::string> find_link_opener(const std::optional<std::string>& search_path);

}  // namespace pressby::sys
