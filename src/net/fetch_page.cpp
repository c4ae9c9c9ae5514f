// fetch_page_text on whichever HTTP backend this platform builds (net/fetch.hpp).
#include <fmt/format.h>

#include "net/fetch.hpp"

namespace pressby {
namespace {

// Sites that put a bot check in front of their pages answer a program with one of these.
bool is_bot_check_status(long status) { return status == 403 || status == 429 || status == 503; }

}  // namespace

std::string fetch_page_text(std::string_view url, const RequestLimits& limits) {
  return page_text_or_stop(http_get(url, limits), url);
}

std::string page_text_or_stop(std::expected<Response, Error> answer, std::string_view url) {
  std::string hint;
  if (!answer && is_bot_check_status(answer.error().status)) {
    hint = fmt::format("the site refused an automated request (status {}); opening {} in a browser shows why",
                       answer.error().status, url);
  }
  Response response = with_hint(hint, [&] { return require_ok(std::move(answer), "Failed to get response"); });
  return require_ok(std::move(response.body), "Failed to convert to string html response");
}

}  // namespace pressby
