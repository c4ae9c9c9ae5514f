#pragma once
// Files that hold what the user did: kept where only the user can read them, on platforms that have
// permission modes (folders 0700, files 0600); elsewhere they are plain folders and files.

#include <expected>
#include <string>

namespace pressby::sys {

// How this platform spells paths: '/' and XDG folders, or '\\' and %LOCALAPPDATA%.
enum class PathStyle { Posix, Windows };
PathStyle path_style();

// Creates the folder at `path` and every missing folder above it, each readable by the user alone.
// A folder that is already there is left as it is. Fails with the system's words.
std::expected<void, std::string> create_private_folders(const std::string& path);

// Creates an empty file at `path`, readable and writable by the user alone, unless something is there
// already (which is never touched). Fails with the system's words.
std::expected<void, std::string> create_private_file(const std::string& path);

}  // namespace pressby::sys
