#pragma once
// Stories ("novelties") of an issue page.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.hpp"
#include "core/lang.hpp"

namespace pressby {

struct Novelty {
  std::string title;
  std::string link;
};

// The stories in the order they were found.
struct NoveltyList {
  std::vector<Novelty> novelties;
};

// Parsing only; failures are fatal stops.
NoveltyList parse_novelties(Lang lang, std::string_view html);

// Downloads the issue page and extracts its stories; nothing is written to the terminal. The error
// side exists for callers' sake; every failure today is a fatal stop.
std::expected<NoveltyList, Error> fetch_novelties(Lang lang, std::string_view issue_link);

}  // namespace pressby
