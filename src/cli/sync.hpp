#pragma once
// `pressby sync [-l LANG] [--issues N]`: reads the archive of one newsletter or all six and stores the
// stories of the newest N issues not stored yet, one request at a time and at least a pause apart for
// the same site.

#include <chrono>
#include <optional>
#include <string>

#include "cli/history.hpp"
#include "core/settings.hpp"

namespace pressby {

inline constexpr int kSyncDefaultIssues = 10;
inline constexpr int kSyncMostIssues = 200;

// Returns the exit status: 0 when every newsletter synced; 1 when one stopped (its line says why), for
// an unknown language, or when history is off or failed.
int sync_action(const std::optional<std::string>& lang_text, int issues, const Context& context,
                HistoryKeeper& history);

}  // namespace pressby
