#include "news/issues.hpp"

#include <optional>
#include <utility>

#include "core/failure.hpp"
#include "html/document.hpp"
#include "news/feed_fallback.hpp"
#include "news/library.hpp"
#include "news/sources.hpp"

namespace pressby {
namespace {

using html::Element;

// The entries of an archive page and the layout that reads them.
struct ArchiveEntries {
  const ArchiveLayout* layout;
  std::vector<Element> entries;
  bool matched = false;       // false: no layout's selector matched, the first layout stands in
  bool rows_missing = false;  // a table layout found not even its header row
};

// The first of the source's layouts whose selector matches anything, or the first layout when none
// does; the header row of an archive table is dropped. An entry nested in another is part of it, not
// an entry of its own.
ArchiveEntries archive_entries(const Source& source, const html::Document& document) {
  ArchiveEntries found{.layout = &source.archive_layouts.front(), .entries = {}, .matched = false};
  for (const ArchiveLayout& layout : source.archive_layouts) {
    if (!layout.entries) fatal_failed_result(layout.entries.error().description);
    auto entries = html::select_outermost(Element(document.root()), *layout.entries);
    if (entries.empty()) continue;
    found = ArchiveEntries{.layout = &layout, .entries = std::move(entries), .matched = true};
    break;
  }
  if (found.layout->header_row) {
    if (found.entries.empty()) {
      found.rows_missing = true;
      return found;
    }
    found.entries.erase(found.entries.begin());
  }
  return found;
}

ArchiveAddresses addresses_of(const Source& source, std::string_view origin) {
  return ArchiveAddresses{.origin = origin, .archive = archive_address(source, origin)};
}

// The issues by the archive's rule; `rows_missing` says that a table layout found not even its header row.
IssueList issues_by_rule(Lang lang, std::string_view html, std::string_view origin, bool& rows_missing) {
  const Source& source = source_of(lang);
  const ArchiveAddresses at = addresses_of(source, origin);
  html::Document document(html);
  const ArchiveEntries found = archive_entries(source, document);
  rows_missing = found.rows_missing;
  IssueList list;
  if (found.matched) list.layout = found.layout->name;
  for (Element entry : found.entries) {
    if (auto issue = found.layout->read_entry(entry, at)) list.issues.push_back(std::move(*issue));
  }
  return list;
}

// The newest issue by the archive's rule: none when the page has no entry that is an issue. Entries
// that are no issue (a card without a link) are passed over; the entries after the newest issue are
// not read.
struct Latest {
  std::optional<Issue> issue;
  bool rows_missing = false;
};

Latest latest_by_rule(Lang lang, std::string_view html, std::string_view origin) {
  const Source& source = source_of(lang);
  const ArchiveAddresses at = addresses_of(source, origin);
  html::Document document(html);
  const ArchiveEntries found = archive_entries(source, document);
  for (Element entry : found.entries) {
    if (auto issue = found.layout->read_entry(entry, at)) return Latest{.issue = std::move(*issue)};
  }
  return Latest{.issue = std::nullopt, .rows_missing = found.rows_missing};
}

// The stop of an archive page without an issue.
[[noreturn]] void stop_without_issue(const Source& source, bool rows_missing) {
  if (rows_missing) fatal_removal_out_of_range(0, 0);
  fatal(source.no_entry_message);
}

// The issues of the feed, when the archive page gave none: with the notice, or none when the feed
// cannot help (then `answer` says why, for the stop's hint).
std::optional<std::vector<Issue>> issues_instead(const Source& source, std::string_view origin, FeedAnswer& answer,
                                                 std::string_view notice, Notices* notices) {
  answer = fetch_feed(source, origin);
  if (!answer.feed || answer.feed->items.empty()) return std::nullopt;
  if (notices != nullptr) notices->emplace_back(notice);
  return issues_from_feed(*answer.feed);
}

}  // namespace

IssueList parse_issues(Lang lang, std::string_view html, std::string_view origin) {
  bool rows_missing = false;
  IssueList list = issues_by_rule(lang, html, origin, rows_missing);
  if (rows_missing) fatal_removal_out_of_range(0, 0);
  return list;
}

Issue parse_latest_issue(Lang lang, std::string_view html, std::string_view origin) {
  Latest latest = latest_by_rule(lang, html, origin);
  if (!latest.issue) stop_without_issue(source_of(lang), latest.rows_missing);
  return std::move(*latest.issue);
}

IssueList fetch_issues(Lang lang, const Context& context, Notices* notices) {
  const Source& source = source_of(lang);
  const std::string origin = context.settings.origin(lang);
  const std::string address = archive_address(source, origin);
  std::string page = page_text(address, PageKind::Archive);
  const std::string hint = changed_layout_hint(address);
  bool rows_missing = false;
  IssueList list = with_hint(hint, [&] { return issues_by_rule(lang, page, origin, rows_missing); });
  if (!list.issues.empty()) return list;
  FeedAnswer answer;
  if (auto issues = issues_instead(source, origin, answer, kFewIssuesFromFeedNotice, notices)) {
    return IssueList{.issues = std::move(*issues), .layout = {}};
  }
  // An archive page without entries is an empty list, as it always was; one without a table is a stop.
  if (rows_missing) with_hint(hint_with_feed(hint, answer), [] { fatal_removal_out_of_range(0, 0); });
  return list;
}

Issue fetch_latest_issue(Lang lang, const Context& context, Notices* notices) {
  const Source& source = source_of(lang);
  const std::string origin = context.settings.origin(lang);
  const std::string address = archive_address(source, origin);
  std::string page = page_text(address, PageKind::Archive);
  const std::string hint = changed_layout_hint(address);
  Latest latest = with_hint(hint, [&] { return latest_by_rule(lang, page, origin); });
  if (latest.issue) return std::move(*latest.issue);
  FeedAnswer answer;
  if (auto issues = issues_instead(source, origin, answer, kIssuesFromFeedNotice, notices)) {
    return std::move(issues->front());
  }
  return with_hint(hint_with_feed(hint, answer), [&]() -> Issue { stop_without_issue(source, latest.rows_missing); });
}

}  // namespace pressby
