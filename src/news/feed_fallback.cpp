/*
 * Gets issues and stories out of a newsletter's feed. fetch_feed downloads and parses it;
 * issues_from_feed and novelties_from_feed then work on the parsed Feed without downloading again,
 * and hint_with_feed words a refusal. Only a feed that arrived and failed to parse carries a
 * refusal, while a failed download gives an empty FeedAnswer.
 */
#include "news/feed_fallback.hpp"

#include <utility>

#include "core/url.hpp"
#include "news/library.hpp"

namespace pressby {
namespace {

// The path (query included) of an address without its trailing "/", for comparing one issue's links.
std::string_view path_of(std::string_view address) {
  if (const auto authority = authority_of(address)) {
    address = address.substr(static_cast<std::size_t>(authority->data() + authority->size() - address.data()));
  }
  // The fragment goes first, or the slash before it would survive: "/issues/765/#top" becomes
  // "/issues/765".
  if (const auto fragment = address.find('#'); fragment != std::string_view::npos)
    address = address.substr(0, fragment);
  while (!address.empty() && address.back() == '/') address.remove_suffix(1);
  return address;
}

}  // namespace

FeedAnswer fetch_feed(const Source& source, std::string_view origin) {
  auto answer = page_library().get(feed_address(source, origin), PageKind::Archive);
  if (!answer || !answer->body) return {};
  auto feed = parse_feed(*answer->body);
  if (!feed) return FeedAnswer{.feed = std::nullopt, .refusal = std::move(feed.error().description)};
  return FeedAnswer{.feed = std::move(*feed), .refusal = {}};
}

std::vector<Issue> issues_from_feed(const Feed& feed) {
  std::vector<Issue> issues;
  issues.reserve(feed.items.size());
  for (const FeedItem& item : feed.items) {
    std::string title = item.title;
    if (!item.date.empty()) title += " - " + item.date;
    issues.push_back(Issue{.title = std::move(title), .link = item.link});
  }
  return issues;
}

std::optional<NoveltyList> novelties_from_feed(const Source& source, const Feed& feed, std::string_view issue_link) {
  if (source.feed_stories == FeedStoryShape::None) return std::nullopt;
  const std::string_view wanted = path_of(issue_link);
  for (const FeedItem& item : feed.items) {
    if (item.link != issue_link && path_of(item.link) != wanted) continue;
    // The first matching item decides: if its HTML is empty or yields no story the answer is none,
    // and later items are not tried.
    if (item.body.empty()) return std::nullopt;
    NoveltyList list = parse_feed_novelties(source.feed_stories, item.body);
    if (list.novelties.empty()) return std::nullopt;
    return list;
  }
  return std::nullopt;
}

std::string hint_with_feed(std::string_view hint, const FeedAnswer& answer) {
  std::string out(hint);
  // An empty refusal leaves the hint unchanged, so a plain download failure adds nothing to it.
  if (!answer.refusal.empty()) {
    out += "; its feed cannot stand in: ";
    out += answer.refusal;
  }
  return out;
}

}  // namespace pressby
