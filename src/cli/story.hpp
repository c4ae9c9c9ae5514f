#pragma once
// Choosing a story of an issue and showing it: browser, terminal reader or summary.

#include <expected>
#include <string>
#include <string_view>

#include "cli/history.hpp"
#include "core/failure.hpp"
#include "core/lang.hpp"
#include "core/settings.hpp"

namespace pressby {

// Whether the final address of a story leads to a video site (host compared in lower case).
bool is_youtube_address(std::string_view final_url);

// Story menu, download, YouTube rule, view menu, then the chosen view and "Novelty link: ".
std::expected<void, Error> watch_issue(Lang lang, std::string_view issue_link, const Context& context,
                                       HistoryKeeper& history);

// Story menu, download, summary, then "novelty link: ".
std::expected<void, Error> resume_issue(Lang lang, std::string_view issue_link, const Context& context,
                                        HistoryKeeper& history);

}  // namespace pressby
