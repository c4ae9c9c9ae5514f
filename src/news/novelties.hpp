#pragma once
// Stories ("novelties") of an issue page.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.hpp"
#include "core/lang.hpp"
#include "core/settings.hpp"
#include "news/notices.hpp"

namespace pressby {

struct Novelty {
  std::string title;
  std::string link;
};

// The stories in the order they were found.
struct NoveltyList {
  std::vector<Novelty> novelties;
};

// Parsing only; failures are fatal stops. A page without stories gives an empty list.
NoveltyList parse_novelties(Lang lang, std::string_view html);

// The stop of fetch_novelties for an issue page where no story is found.
inline constexpr std::string_view kNoStoryMessage = "No story found on the issue page";

// Downloads the issue page and extracts its stories; nothing is written to the terminal. An issue page
// without a single story is no empty issue (a bot check's page served as the issue, or a new layout)
// and stops like any page whose shape stops the parse, with the hint naming the page. The error side
// exists for callers' sake; every failure today is a fatal stop.
std::expected<NoveltyList, Error> fetch_novelties(Lang lang, std::string_view issue_link);
// The same, except that an issue page without a story has the newsletter's feed (under the configured
// origin) read: when its item for the issue carries the issue's HTML, the stories come from there and a
// line saying so is added to `notices` (when given).
std::expected<NoveltyList, Error> fetch_novelties(Lang lang, std::string_view issue_link, const Context& context,
                                                  Notices* notices = nullptr);

}  // namespace pressby
