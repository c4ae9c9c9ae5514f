/*
 * Turns one entry of a newsletter's archive page into an issue with a title and a link, with one
 * reader for each page layout. Most readers treat their layout as fixed and pass a missing element
 * or attribute to require or fatal with a message. The card reader is lenient: it drops absent
 * title pieces and returns nothing when the card has no link. Links are built in three ways: the
 * last piece of the href under the archive address, the origin followed by the whole href, or the
 * href as it stands.
 */
#include "news/archive_layouts.hpp"

#include "base/ascii.hpp"
#include "core/failure.hpp"
#include "core/text.hpp"
#include "html/text.hpp"

namespace pressby {
namespace {

using html::Element;
using html::trim_white_space;

Element first_inner_match(Element entry, const html::Selector& selector, std::string_view message) {
  auto matches = html::select_inner_first(entry, selector);
  // The front() below needs a match, so this relies on fatal not returning.
  if (matches.empty()) fatal(message);
  return matches.front();
}

std::optional<Element> first_match(Element scope, const html::Selector& selector) {
  auto matches = html::select_in_document_order(scope, selector);
  if (matches.empty()) return std::nullopt;
  return matches.front();
}

// Only what follows the last slash of the href is kept, so "/old/787" and "787" both end up as
// "/787" after the archive address.
std::string composed_link(const ArchiveAddresses& at, std::string_view href) {
  return at.archive + "/" + std::string(last_piece(href));
}

// All the text of an element as one line: control characters removed, every run of HTML white space
// a single blank, Unicode white space trimmed from both ends.
std::string one_line_text(Element element) {
  std::string line;
  bool in_space = false;
  for (char c : strip_controls(element.text())) {
    if (base::is_html_space(c)) {
      in_space = true;
      continue;
    }
    // A blank is written only when a visible character follows and the line has begun, so " #787
    // \n Subject " becomes "#787 Subject" with no blank at either end.
    if (in_space && !line.empty()) line += ' ';
    in_space = false;
    line += c;
  }
  return std::string(html::trim_white_space(line));
}

// The href of the first element matching `selector` that has one, in document order.
std::optional<std::string_view> first_href(Element scope, const html::Selector& selector) {
  for (Element link : html::select_in_document_order(scope, selector)) {
    if (auto href = link.attribute("href")) return href;
  }
  return std::nullopt;
}

}  // namespace

// The result is a view into href and lives no longer than its text. An href that ends in a slash
// gives an empty piece.
std::string_view last_piece(std::string_view href) {
  auto slash = href.rfind('/');
  return slash == std::string_view::npos ? href : href.substr(slash + 1);
}

// The title is the entry's own text, while the link comes from its first child; read_child_link
// takes both from that child.
std::optional<Issue> read_issue_link(Element entry, const ArchiveAddresses& at) {
  Element first = require(entry.first_child(), "failed to get first element url");
  std::string_view href = require(first.attribute("href"), "failed to get attr href element url");
  return Issue{.title = entry.own_text(), .link = composed_link(at, href)};
}

std::optional<Issue> read_child_link(Element entry, const ArchiveAddresses& at) {
  Element first = require(entry.first_child(), "Failed to get first children title rust ");
  std::string_view href = require(first.attribute("href"), "Failed to get attr link rust issue");
  return Issue{.title = first.own_text(), .link = composed_link(at, href)};
}

// The title is the link's text, " - " and the date, and the href is used unchanged, so the archive
// address plays no part.
std::optional<Issue> read_dated_post(Element entry, const ArchiveAddresses&) {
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

std::optional<Issue> read_archive_table(Element row, const ArchiveAddresses& at) {
  Element link = require(require(row.child(1)).first_child());
  std::string name = link.own_text();
  std::string_view path = require(link.attribute("href"), "Failed to get");
  // The text between the first and the second "-", blanks kept.
  auto dash = name.find('-');
  if (dash == std::string::npos) fatal("Failed to get");
  auto next = name.find('-', dash + 1);
  // For "Issue - 12 - Name" the dashes are at 6 and 11, so four characters from 7 give " 12 ".
  // Without a second dash the rest of the name is taken.
  std::string piece = name.substr(dash + 1, next == std::string::npos ? std::string::npos : next - dash - 1);
  std::string cell_text = require(row.first_child()).own_text();
  // The href is appended to the origin with nothing between them, so the slash has to come from
  // one of the two.
  return Issue{.title = piece + " - " + cell_text, .link = std::string(at.origin) + std::string(path)};
}

// Returns nothing only when no link in the card has an href; a card with a link but no text still
// gives an issue, with an empty title.
std::optional<Issue> read_issue_card(Element card, const ArchiveAddresses& at) {
  static const html::Selector ref = require_ok(html::Selector::compile(".issue-ref"));
  static const html::Selector subject = require_ok(html::Selector::compile(".issue-subject"));
  static const html::Selector date = require_ok(html::Selector::compile(".issue-date"));
  static const html::Selector anchor = require_ok(html::Selector::compile("a"));

  auto subject_cell = first_match(card, subject);
  // The subject's link; a card that moved it elsewhere still counts with any link it has.
  std::optional<std::string_view> href;
  if (subject_cell) {
    auto links = html::select_in_document_order(*subject_cell, anchor);
    // Only the subject's first link is looked at here. If it has no href, the search below goes
    // through the whole card and skips links without one.
    if (!links.empty()) href = links.front().attribute("href");
  }
  if (!href) href = first_href(card, anchor);
  if (!href) return std::nullopt;

  // "#787 Subject (2026-05-26)"; a missing or empty piece goes with its separator.
  std::string title;
  // Adds the blank only between pieces, and the brackets only around text that exists: "#787" and
  // a date without a subject give "#787 (2026-05-26)".
  auto add = [&title](std::string piece, std::string_view before, std::string_view after) {
    if (piece.empty()) return;
    if (!title.empty()) title += ' ';
    title += before;
    title += piece;
    title += after;
  };
  if (auto cell = first_match(card, ref)) add(one_line_text(*cell), "", "");
  if (subject_cell) add(one_line_text(*subject_cell), "", "");
  if (auto cell = first_match(card, date)) add(one_line_text(*cell), "(", ")");
  return Issue{.title = std::move(title), .link = composed_link(at, *href)};
}

}  // namespace pressby
