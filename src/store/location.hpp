#pragma once
// Where the history store lives. Decisions only: nothing here creates a folder or opens the store (the
// user's switch is a setting, core/settings).

#include <optional>
#include <string>
#include <string_view>

#include "core/env.hpp"
#include "sys/paths.hpp"

namespace pressby::store {

using sys::PathStyle;

// The store's file: $XDG_STATE_HOME/pressby/history.sqlite3 (only an absolute XDG_STATE_HOME counts),
// else $HOME/.local/state/pressby/history.sqlite3 with `home` the home folder; on Windows
// %LOCALAPPDATA%\pressby\history.sqlite3. Nothing when the platform's variable is missing and no home
// folder is known.
std::optional<std::string> history_path(const Env& env, PathStyle style, const std::optional<std::string>& home);

// The folder that holds the file at `path`.
std::string folder_of(std::string_view path, PathStyle style);

// The page store's file, in the history's folder: pages.sqlite3 beside history.sqlite3.
std::string pages_path_beside(std::string_view history_file, PathStyle style);

}  // namespace pressby::store
