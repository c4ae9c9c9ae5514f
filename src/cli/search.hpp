#pragma once
// `pressby search QUERY... [-l LANG]`: the stories of the history store whose titles or links match,
// best first, in the shape of `list` with a line naming the newsletter and the issue.

#include <optional>
#include <string>
#include <vector>

#include "cli/history.hpp"
#include "core/settings.hpp"

namespace pressby {

// Returns the exit status: 0 with results; 1 with none, for a query the index cannot read, an unknown
// language, or history that is off or failed.
int search_action(const std::vector<std::string>& words, const std::optional<std::string>& lang_text,
                  const Context& context, HistoryKeeper& history);

}  // namespace pressby
