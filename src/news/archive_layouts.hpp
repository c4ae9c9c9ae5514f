#pragma once
// The ways archive pages list their issues. Each layout names the elements that are its entries and
// turns one entry into an Issue; the source table lists, per newsletter, the layouts to try in order.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "html/document.hpp"
#include "news/issues.hpp"

namespace pressby {

// A selector compiled once, when the newsletter table is built. One whose text does not compile keeps
// its error for the step that would use it (none does: a test compiles every row).
using CompiledSelector = std::expected<html::Selector, Error>;

// Where the links of one archive page are composed from.
struct ArchiveAddresses {
  std::string_view origin;  // "https://<host>", no trailing "/"
  std::string archive;      // origin + archive path
};

// Builds the Issue of one entry, stops the program on an entry its layout cannot read, or answers
// none for an entry that is no issue at all (an advertisement among issue cards), which is skipped.
using EntryReader = std::optional<Issue> (*)(html::Element entry, const ArchiveAddresses& at);

struct ArchiveLayout {
  std::string_view name;            // how tools and tests refer to it: "issue-link", "issue-card", ...
  std::string_view entry_selector;  // the elements that are entries, in selection order (its text)
  CompiledSelector entries;         // entry_selector, compiled
  bool header_row = false;          // the first match is a table header, never an issue
  EntryReader read_entry = nullptr;
};

// The part after the last "/": the whole text without one, empty when it ends with "/".
std::string_view last_piece(std::string_view href);

// `<div class="issue"><a href=".../N">…</a> own text</div>`: title is the entry's own text (JavaScript, Go).
std::optional<Issue> read_issue_link(html::Element entry, const ArchiveAddresses& at);
// Title and href both from the first child (Python).
std::optional<Issue> read_child_link(html::Element entry, const ArchiveAddresses& at);
// ".time-prefix" date and ".text-right" name and href, the href kept as found (Rust).
std::optional<Issue> read_dated_post(html::Element entry, const ArchiveAddresses& at);
// A table row: the issue cell's link and the date cell (PHP, C++).
std::optional<Issue> read_archive_table(html::Element row, const ArchiveAddresses& at);
// `.issue-card` with `.issue-ref`, `.issue-subject > a` and `.issue-date`, the shape JavaScript Weekly
// and Golang Weekly use since 2026: title "#787 Subject (2026-05-26)"; a card without a link is skipped.
std::optional<Issue> read_issue_card(html::Element card, const ArchiveAddresses& at);

}  // namespace pressby
