#pragma once
// Where the history store lives, and whether the user switched it off. Decisions only: nothing here
// creates a folder or opens the store.

#include <optional>
#include <string>
#include <string_view>

#include "core/env.hpp"
#include "sys/private_files.hpp"

namespace pressby::store {

using sys::PathStyle;

// The store's file: $XDG_STATE_HOME/pressby/history.sqlite3 (only an absolute XDG_STATE_HOME counts),
// else $HOME/.local/state/pressby/history.sqlite3 with `home` the home folder; on Windows
// %LOCALAPPDATA%\pressby\history.sqlite3. Nothing when the platform's variable is missing and no home
// folder is known.
std::optional<std::string> history_path(const Env& env, PathStyle style, const std::optional<std::string>& home);

// The folder that holds the file at `path`.
std::string folder_of(std::string_view path, PathStyle style);

// False when PRESSBY_HISTORY=off, or when the configuration file's text says "history": false. The text
// is read quietly: a missing, unreadable or invalid file leaves history on.
bool history_enabled(const Env& env, const std::optional<std::string>& config_text);

// Whether the configuration text switches history off: a JSON object whose top-level member "history" is
// false. Anything else, invalid JSON included, leaves it on.
bool config_turns_history_off(std::string_view config_text);

}  // namespace pressby::store
