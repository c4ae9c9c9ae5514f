#pragma once
// Newsletter archives: the issue list of an archive page, and its newest issue.

#include <string>
#include <string_view>
#include <vector>

#include "core/lang.hpp"
#include "core/settings.hpp"
#include "news/notices.hpp"

namespace pressby {

struct Issue {
  std::string title;
  std::string link;
};

// The issues in page order.
struct IssueList {
  std::vector<Issue> issues;
  std::string_view layout;  // name of the archive layout whose entries were found; empty when none matched
};

// Parsing only: the archive page of `lang`'s newsletter whose site origin is `origin`.
IssueList parse_issues(Lang lang, std::string_view html, std::string_view origin);
// Only the first entry is examined.
Issue parse_latest_issue(Lang lang, std::string_view html, std::string_view origin);

// Download and parse; every failure is a fatal stop, with a hint naming the page when its shape
// stops the parse. An archive page that gives no issue by its rule has the newsletter's feed read
// instead (news/feed_fallback); when it does, a line saying so is added to `notices` (when given).
// Nothing is written to the terminal: the caller shows the progress and the notices.
IssueList fetch_issues(Lang lang, const Context& context, Notices* notices = nullptr);
Issue fetch_latest_issue(Lang lang, const Context& context, Notices* notices = nullptr);

}  // namespace pressby
