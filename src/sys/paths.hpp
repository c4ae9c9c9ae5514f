#pragma once
// Where the user's own files live.

#include <optional>
#include <string>

namespace pressby::sys {

// The home folder the system keeps for the user running the program (not the HOME variable: this is
// where a process started without one finds it); nothing when the system has none.
std::optional<std::string> account_home_folder();

// The user's home folder: on POSIX systems `home_variable` (the HOME variable) when it is set and not
// empty, else the account's; on Windows always the account's profile folder. Nothing when there is none.
std::optional<std::string> home_folder(const std::optional<std::string>& home_variable);

}  // namespace pressby::sys
