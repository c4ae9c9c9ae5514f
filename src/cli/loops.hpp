#pragma once
// The two reading loops: pick an issue, show a story, ask whether to go on.

#include <expected>
#include <optional>

#include "cli/history.hpp"
#include "core/failure.hpp"
#include "core/lang.hpp"
#include "core/settings.hpp"

namespace pressby {

// Any issue of the archive, chosen from the issue menu; the language is asked on every pass.
std::expected<void, Error> archive_loop(bool summaries, const Context& context, HistoryKeeper& history);

// Always the newest issue; the language is asked on every pass unless fixed.
std::expected<void, Error> latest_loop(std::optional<Lang> fixed, bool summaries, const Context& context,
                                       HistoryKeeper& history);

}  // namespace pressby
