#pragma once
// Where the user's own files live.

#include <optional>
#include <string>

namespace pressby::sys {

// The home folder the system keeps for the user running the program (not the HOME variable: this is
// where a process started without one finds it); nothing when the system has none.
std::optional<std::string> account_home_folder();

}  // namespace pressby::sys
