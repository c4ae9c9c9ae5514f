/*
 * The view, watch, resume and browser calls each hand fatal() the same message, so failure here is
 * not reported through std::expected.
 */
#include "scrape/story.hpp"

#include "core/failure.hpp"

namespace pressby {
View parse_view(std::string_view)  { fatal("not available yet"); }
std::expected<void, Error> watch_issue(Lang, std::string_view, const Context&)  { fatal("not available yet"); }
std::expected<void, Error> resume_issue(Lang, std::string_view, const Context&)  { fatal("not available yet"); }
std::expected<void, Error> open_in_browser(std::string_view, const Context&)  { fatal("not available yet"); }
}  // namespace pressby
