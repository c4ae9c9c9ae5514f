#include "news/issues.hpp"

#include <optional>

#include "core/failure.hpp"
#include "html/document.hpp"
#include "net/fetch.hpp"
#include "news/sources.hpp"
#include "tui/spinner.hpp"

namespace pressby {
namespace {

using html::Element;

// Where the links of one archive page are composed from.
struct Addresses {
  std::string_view origin;
  std::string archive;
};

// The part after the last "/": the whole text without one, empty when it ends with "/".
std::string_view last_piece(std::string_view href) {
  auto slash = href.rfind('/');
  return slash == std::string_view::npos ? href : href.substr(slash + 1);
}

Element first_inner_match(Element entry, const html::Selector& selector, std::string_view message) {
  auto matches = html::select_inner_first(entry, selector);
  if (matches.empty()) fatal(message);
  return matches.front();
}

Issue issue_link_entry(Element entry, const Addresses& at) {
  Element first = require(entry.first_child(), "failed to get first element url");
  std::string_view href = require(first.attribute("href"), "failed to get attr href element url");
  std::string_view piece = last_piece(href);
  return Issue{.title = entry.own_text(), .link = at.archive + "/" + std::string(piece)};
}

Issue child_link_entry(Element entry, const Addresses& at) {
  Element first = require(entry.first_child(), "Failed to get first children title rust ");
  std::string_view href = require(first.attribute("href"), "Failed to get attr link rust issue");
  return Issue{.title = first.own_text(), .link = at.archive + "/" + std::string(last_piece(href))};
}

Issue dated_post_entry(Element entry, const Addresses&) {
  static const html::Selector time_prefix = require_ok(html::Selector::compile(".time-prefix"));
  static const html::Selector text_right = require_ok(html::Selector::compile(".text-right"));
  Element time = first_inner_match(entry, time_prefix, "failed to get first element");
  std::string date = require(time.first_child(), "failed to get first element children date issues rs").own_text();
  // The name and the link come from the same element: the first child of the first ".text-right".
  Element name_cell = first_inner_match(entry, text_right, "Failed to get first element");
  Element link = require(name_cell.first_child(), "Failed to get first element children title issues rs");
  std::string_view href = require(link.attribute("href"), "Failed to get attr element");
  return Issue{.title = link.own_text() + " - " + date, .link = std::string(href)};
}

Issue archive_table_entry(Element row, const Addresses& at) {
  Element link = require(require(row.child(1)).first_child());
  std::string name = link.own_text();
  std::string_view path = require(link.attribute("href"), "Failed to get");
  // The text between the first and the second "-", blanks kept.
  auto dash = name.find('-');
  if (dash == std::string::npos) fatal("Failed to get");
  auto next = name.find('-', dash + 1);
  std::string piece = name.substr(dash + 1, next == std::string::npos ? std::string::npos : next - dash - 1);
  std::string cell_text = require(row.first_child()).own_text();
  return Issue{.title = piece + " - " + cell_text, .link = std::string(at.origin) + std::string(path)};
}

Issue build_issue(const Source& source, Element entry, const Addresses& at) {
  switch (source.layout) {
    case ArchiveLayout::IssueLink:
      return issue_link_entry(entry, at);
    case ArchiveLayout::ChildLink:
      return child_link_entry(entry, at);
    case ArchiveLayout::DatedPost:
      return dated_post_entry(entry, at);
    case ArchiveLayout::ArchiveTable:
      return archive_table_entry(entry, at);
  }
  fatal_missing_value();
}

// The archive entries in selection order; the header row of an archive table is dropped.
std::vector<Element> archive_entries(const Source& source, const html::Document& document) {
  auto entries = html::select_inner_first(document, require_ok(html::Selector::compile(source.entry_selector)));
  if (source.layout == ArchiveLayout::ArchiveTable) {
    if (entries.empty()) fatal_removal_out_of_range(0, 0);
    entries.erase(entries.begin());
  }
  return entries;
}

std::optional<ProgressSpinner> maybe_start(const SpinnerStyle& style, const Context& context) {
  if (!style) return std::nullopt;
  return start_spinner(*style.frames, style.text, context);
}

void maybe_finish(std::optional<ProgressSpinner>& spinner) {
  if (spinner) finish_spinner(std::move(*spinner));
}

Issue latest_with_spinner(Lang lang, const SpinnerStyle& style, const Context& context) {
  const Source& source = source_of(lang);
  auto spinner = maybe_start(style, context);
  std::string page = fetch_page_text(archive_address(source, context.settings.origin(lang)));
  Issue issue = parse_latest_issue(lang, page, context.settings.origin(lang));
  maybe_finish(spinner);
  return issue;
}

}  // namespace

IssueList parse_issues(Lang lang, std::string_view html, std::string_view origin) {
  const Source& source = source_of(lang);
  const Addresses at{.origin = origin, .archive = archive_address(source, origin)};
  html::Document document(html);
  IssueList list;
  for (Element entry : archive_entries(source, document)) list.issues.push_back(build_issue(source, entry, at));
  list.titles.reserve(list.issues.size());
  for (const auto& issue : list.issues) list.titles.push_back(issue.title);
  return list;
}

Issue parse_latest_issue(Lang lang, std::string_view html, std::string_view origin) {
  const Source& source = source_of(lang);
  const Addresses at{.origin = origin, .archive = archive_address(source, origin)};
  html::Document document(html);
  auto entries = archive_entries(source, document);
  if (entries.empty()) fatal(source.no_entry_message);
  return build_issue(source, entries.front(), at);
}

IssueList fetch_issues(Lang lang, const Context& context) {
  const Source& source = source_of(lang);
  auto spinner = maybe_start(source.issues_spinner, context);
  std::string page = fetch_page_text(archive_address(source, context.settings.origin(lang)));
  IssueList list = parse_issues(lang, page, context.settings.origin(lang));
  maybe_finish(spinner);
  return list;
}

Issue fetch_latest_issue(Lang lang, const Context& context) {
  return latest_with_spinner(lang, source_of(lang).latest_spinner, context);
}

Issue fetch_latest_issue_quiet(Lang lang, const Context& context) {
  return latest_with_spinner(lang, source_of(lang).latest_quiet_spinner, context);
}

}  // namespace pressby
