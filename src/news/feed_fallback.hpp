#pragma once
// The newsletter's feed standing in for a page that has changed: the issues of an archive page that
// gives none by its rule, and the stories of an issue page that gives none, from the HTML the feed's
// item for that issue carries. The callers keep their stops (and hints) for when the feed cannot help.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "news/feed.hpp"
#include "news/issues.hpp"
#include "news/novelties.hpp"
#include "news/sources.hpp"

namespace pressby {

// The lines for standard error when the feed stood in, each shown once the download's progress is over.
inline constexpr std::string_view kIssuesFromFeedNotice =
    "pressby: the archive page has changed; issues from the newsletter's feed";
// For the whole issue list (the archive menu), where the feed's few issues are all there is.
inline constexpr std::string_view kFewIssuesFromFeedNotice =
    "pressby: the archive page has changed; issues from the newsletter's feed, which holds only the last few";
inline constexpr std::string_view kStoriesFromFeedNotice =
    "pressby: the issue page has changed; stories from the newsletter's feed";

// The feed, or why there is none to read.
struct FeedAnswer {
  std::optional<Feed> feed;
  // Set when the feed arrived and was refused (malformed, hostile): the stop's hint says so. A feed
  // that is not there (a refused request, a network failure) leaves the stop as it would be without it.
  std::string refusal;
};

// Downloads and reads the feed of `source` under `origin`, as any page is downloaded.
FeedAnswer fetch_feed(const Source& source, std::string_view origin);

// The feed's items as issues, newest first: the item's title (and " - " and its date, when it has one)
// and its link.
std::vector<Issue> issues_from_feed(const Feed& feed);

// The stories of the item whose link is `issue_link` (the same path on any origin, a trailing "/"
// aside), read by the source's shape; none when no item matches or its HTML gives no story.
std::optional<NoveltyList> novelties_from_feed(const Source& source, const Feed& feed, std::string_view issue_link);

// `hint`, followed by the feed's refusal when there is one.
std::string hint_with_feed(std::string_view hint, const FeedAnswer& answer);

}  // namespace pressby
