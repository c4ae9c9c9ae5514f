#include "news/issues.hpp"

#include <optional>
#include <utility>

#include "core/failure.hpp"
#include "html/document.hpp"
#include "net/fetch.hpp"
#include "news/sources.hpp"
#include "tui/spinner.hpp"

namespace pressby {
namespace {

using html::Element;

// The entries of an archive page and the layout that reads them.
struct ArchiveEntries {
  const ArchiveLayout* layout;
  std::vector<Element> entries;
  bool matched = false;  // false: no layout's selector matched, the first layout stands in
};

// The first of the source's layouts whose selector matches anything, or the first layout when none
// does; the header row of an archive table is dropped.
ArchiveEntries archive_entries(const Source& source, const html::Document& document) {
  ArchiveEntries found{.layout = &source.archive_layouts.front(), .entries = {}, .matched = false};
  for (const ArchiveLayout& layout : source.archive_layouts) {
    auto entries = html::select_inner_first(document, require_ok(html::Selector::compile(layout.entry_selector)));
    if (entries.empty()) continue;
    found = ArchiveEntries{.layout = &layout, .entries = std::move(entries), .matched = true};
    break;
  }
  if (found.layout->header_row) {
    if (found.entries.empty()) fatal_removal_out_of_range(0, 0);
    found.entries.erase(found.entries.begin());
  }
  return found;
}

ArchiveAddresses addresses_of(const Source& source, std::string_view origin) {
  return ArchiveAddresses{.origin = origin, .archive = archive_address(source, origin)};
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
  const std::string origin = context.settings.origin(lang);
  const std::string address = archive_address(source, origin);
  auto spinner = maybe_start(style, context);
  std::string page = fetch_page_text(address);
  Issue issue = with_hint(changed_layout_hint(address), [&] { return parse_latest_issue(lang, page, origin); });
  maybe_finish(spinner);
  return issue;
}

}  // namespace

IssueList parse_issues(Lang lang, std::string_view html, std::string_view origin) {
  const Source& source = source_of(lang);
  const ArchiveAddresses at = addresses_of(source, origin);
  html::Document document(html);
  const ArchiveEntries found = archive_entries(source, document);
  IssueList list;
  if (found.matched) list.layout = found.layout->name;
  for (Element entry : found.entries) {
    if (auto issue = found.layout->read_entry(entry, at)) list.issues.push_back(std::move(*issue));
  }
  return list;
}

Issue parse_latest_issue(Lang lang, std::string_view html, std::string_view origin) {
  const Source& source = source_of(lang);
  const ArchiveAddresses at = addresses_of(source, origin);
  html::Document document(html);
  const ArchiveEntries found = archive_entries(source, document);
  // Entries that are no issue (a card without a link) are passed over; the entries after the
  // newest issue are not read.
  for (Element entry : found.entries) {
    if (auto issue = found.layout->read_entry(entry, at)) return std::move(*issue);
  }
  fatal(source.no_entry_message);
}

IssueList fetch_issues(Lang lang, const Context& context) {
  const Source& source = source_of(lang);
  const std::string origin = context.settings.origin(lang);
  const std::string address = archive_address(source, origin);
  auto spinner = maybe_start(source.issues_spinner, context);
  std::string page = fetch_page_text(address);
  IssueList list = with_hint(changed_layout_hint(address), [&] { return parse_issues(lang, page, origin); });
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
