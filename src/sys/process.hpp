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

// What the system runs to open a link in the user's browser. On POSIX systems a program (xdg-open; open
// on macOS) searched along `search_path` (the PATH variable; the system's default list when it is unset).
// On Windows the command line registered for web links (the http scheme's open command), as the
// registry holds it, "%1" and all; `search_path` is not used. Nothing when there is none. The text is
// the system's: a Windows command holding unpaired surrogates comes back as text that is not valid UTF-8.
std::optional<std::string> find_link_opener(const std::optional<std::string>& search_path);

// Starts what find_link_opener found with `link`, without waiting for it. A POSIX program gets the link
// as its one argument; a Windows command line gets the link in place of its "%1" (or "%L"), or at its
// end when it has neither. True when it started.
bool start_link_opener(const std::string& opener, std::string_view link);

}  // namespace pressby::sys
