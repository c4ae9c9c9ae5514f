/*
 * Parsing and fetching novelties both call fatal() at once, whatever language or text is passed.
 */
#include "scrape/novelties.hpp"

#include "core/failure.hpp"

namespace pressby {
NoveltyList parse_novelties(Lang, std::string_view) { fatal("not available yet"); }
std::expected<NoveltyList, Error> fetch_novelties(Lang, std::string_view, const Context&) {
  fatal("not available yet");
}
}  // namespace pressby
