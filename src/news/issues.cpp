#include "news/issues.hpp"

#include <optional>
#include <utility>

#include "core/failure.hpp"
#include "html/document.hpp"
#include "net/fetch.hpp"
#include "news/sources.hpp"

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
    if (found.entries.empty()) fatal_removal_out_of_range(0, 0);
    found.entries.erase(found.entries.begin());
  }
  return found;
}

ArchiveAddresses addresses_of(const Source& source, std::string_view origin) {
  return ArchiveAddresses{.origin = origin, .archive = archive_address(source, origin)};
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
  std::string page = fetch_page_text(address);
  return with_hint(changed_layout_hint(address), [&] { return parse_issues(lang, page, origin); });
}

Issue fetch_latest_issue(Lang lang, const Context& context) {
  const Source& source = source_of(lang);
  const std::string origin = context.settings.origin(lang);
  const std::string address = archive_address(source, origin);
  std::string page = fetch_page_text(address);
  return with_hint(changed_layout_hint(address), [&] { return parse_latest_issue(lang, page, origin); });
}

}  // namespace pressby
