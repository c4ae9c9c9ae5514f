#pragma once
// Article mode: the story of a page without the page around it. The extractor finds the main content
// of a downloaded page (over the gumbo tree, under the page-cost budget) with its metadata, and
// converts it, keeping its structure, into the reader's text and into plain text.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pressby {

// What the page says of itself (its own metadata first); empty when unknown. One line each.
struct ArticleMeta {
  std::string title;
  std::string author;
  std::string published;
  std::string site_name;
};

struct Article {
  ArticleMeta meta;
  // The reader's text: a title heading, a dim byline when known, the body (headings, paragraphs,
  // lists, quotes, tables, code blocks line for line), links as "text [n]" and a closing Links list.
  std::string reader_text;
  // The title and the body as plain text, without the link list: what a summary is asked about.
  std::string summary_text;
  // The body alone as plain text, one heading, paragraph or list item a line, code line for line.
  std::string body_text;
};

// A line of the reader's text drawn dim (the byline, a note above the text), its content as prose.
std::string dim_line(std::string_view text);

// The article of a page, or nothing when the page holds none the extractor trusts (an index page,
// a tiny page, a page that is all links, a page too costly to parse). `page_url` resolves relative
// links.
std::optional<Article> extract_article(std::string_view html, std::string_view page_url);

// What the extractor gives when it was asked to stop: nothing is known of the page yet.
struct ArticleInterrupted {};

// The same, asking `interrupt` now and then (between its steps and every few thousand elements of
// the story; gumbo's parse, bounded by the page-cost budget, is one step); when it answers true the
// extraction stops there.
std::expected<std::optional<Article>, ArticleInterrupted> extract_article(std::string_view html,
                                                                          std::string_view page_url,
                                                                          const std::function<bool()>& interrupt);

}  // namespace pressby
