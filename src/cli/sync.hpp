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

struct SyncChoice {
  int issues = kSyncDefaultIssues;  // how many of the newest issues
  bool pages = true;                // keep the issues' story pages too (--no-pages: not)
};

// Returns the exit status: 0 when every newsletter synced (a story page that failed is named, and
// does not stop its newsletter); 1 when one stopped (its line says why), for an unknown language, or
// when history is off or failed.
int sync_action(const std::optional<std::string>& lang_text, const SyncChoice& choice, const Context& context,
                HistoryKeeper& history);

}  // namespace pressby
