#pragma once
// Where the user's own files live.

#include <optional>
#include <string>

namespace pressby::sys {

// How this platform spells paths: '/' and XDG folders, or '\\' and %LOCALAPPDATA%.
enum class PathStyle { Posix, Windows };
PathStyle path_style();

// The home folder the system keeps for the user running the program (not the HOME variable: this is
// where a process started without one finds it); on Windows the shell's known folder Profile. Nothing
// when the system has none. Which of this and HOME counts is core/config's home rule.
std::optional<std::string> account_home_folder();

}  // namespace pressby::sys
