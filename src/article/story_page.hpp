#pragma once
// One downloaded story page and its two readings: the whole page's text and its article.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "article/article.hpp"

namespace pressby {

// A downloaded story page and the two readings of it, each made when first asked for and then kept:
// the whole page's text (html::html_to_text, what the reader shows outside article mode) and its
// article. Borrows the HTML and the address, which must outlive it.
class StoryPage {
 public:
  StoryPage(std::string_view html, std::string_view url) : html_(html), url_(url) {}

  const std::string& text();
  const std::optional<Article>& article();
  // The article, made while `interrupt` is asked now and then (see extract_article): nullptr when it
  // answered true, and nothing is kept, so the next call starts afresh.
  const std::optional<Article>* article(const std::function<bool()>& interrupt);

 private:
  std::string_view html_;
  std::string_view url_;
  std::optional<std::string> text_;
  std::optional<std::optional<Article>> article_;
};

}  // namespace pressby
