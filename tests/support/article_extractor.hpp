#pragma once
// Whether the program's article extractor is its placeholder, which finds no article on any page.
// The assertions about an article's content hold only for the real extractor; the tests that make
// them check this first and, with the placeholder, check the fallback to the whole page instead.

#include <string>

#include "reader/article.hpp"

namespace pressby::testing {

inline bool article_extractor_is_a_placeholder() {
  // An article no extractor can miss: a headline and long paragraphs of prose in <article>.
  std::string page = "<html><head><title>Plain prose</title></head><body><article><h1>Plain prose</h1>";
  for (int i = 0; i < 8; ++i) {
    page +=
        "<p>This paragraph is part of an ordinary article, written in full sentences, with commas, "
        "clauses and a full stop at the end. It says nothing of note, but it says it at length.</p>";
  }
  page += "</article></body></html>";
  return !extract_article(page, "http://127.0.0.1/plain-prose").has_value();
}

}  // namespace pressby::testing
