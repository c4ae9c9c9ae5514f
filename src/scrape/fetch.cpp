/*
 * The two HTTP calls and the page-text call pass one fixed message to fatal() and read none of
 * their arguments.
 */
#include "scrape/fetch.hpp"

#include "core/failure.hpp"

namespace pressby {
std::expected<Response, Error> http_get(std::string_view) { fatal("not available yet"); }
std::expected<Response, Error> http_post(std::string_view, const std::vector<HttpHeader>&, std::string_view) {
  fatal("not available yet");
}
std::string fetch_page_text(std::string_view) { fatal("not available yet"); }
}  // namespace pressby
