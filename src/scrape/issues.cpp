/*
 * All five issue calls, parsing and fetching alike, go to fatal() with the same message; their
 * parameters are unnamed because nothing reads them.
 */
#include "scrape/issues.hpp"

#include "core/failure.hpp"

namespace pressby {
IssueList parse_issues(Lang, std::string_view, std::string_view) { fatal("not available yet"); }
Issue parse_latest_issue(Lang, std::string_view, std::string_view) { fatal("not available yet"); }
IssueList fetch_issues(Lang, const Context&) { fatal("not available yet"); }
Issue fetch_latest_issue(Lang, const Context&) { fatal("not available yet"); }
Issue fetch_latest_issue_quiet(Lang, const Context&) { fatal("not available yet"); }
}  // namespace pressby
