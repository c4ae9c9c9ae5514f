#pragma once
// `pressby list LANGUAGE`: the stories of the newest issue, printed in the story shape that `search`
// prints its results in too.

#include <string>
#include <string_view>

#include "cli/history.hpp"
#include "core/settings.hpp"

namespace pressby {

// One story as the listings print it: its title (blue), "-> " (bright green) and its link, each kept to
// one line, then `detail` (one line already) on a line of its own when there is one, then a blank line.
void append_story(std::string& out, std::string_view title, std::string_view link, std::string_view detail, bool color);

// Returns the exit status: 0 once the stories are printed; 1 for an unknown language ("Lang is not
// valid"). The issue and its stories are recorded in the history after the listing.
int list_action(const std::string& language, const Context& context, HistoryKeeper& history);

}  // namespace pressby
