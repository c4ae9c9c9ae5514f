#pragma once
// The story of a page as text: the reader's dialect (headings, paragraphs, lists, quotes, tables,
// fenced code, code spans, emphasis, numbered links) and plain text, written in one walk.

#include <string>
#include <string_view>
#include <vector>

#include "article/article_content.hpp"

namespace pressby {

struct StoryText {
  std::string reader;              // the body in the reader's dialect, links as "text [n]"
  std::string plain;               // the body as plain text, a block a line
  std::vector<std::string> links;  // links[n - 1] is the address of "[n]"
};

// Writes the element `story` of the mapped page. `title` is left out where the story repeats it as a
// heading; `page_url` resolves relative links; `page_bytes`, the page's size, bounds the Links list.
StoryText render_story(const PageMap& map, std::size_t story, std::string_view title, std::string_view page_url,
                       std::size_t page_bytes);

// A paragraph line of the reader's dialect that reads as the text itself: a line that would start a
// heading, list item, quote, rule, code fence or table row is given a leading zero-width space.
std::string as_prose_line(std::string_view text);

}  // namespace pressby
