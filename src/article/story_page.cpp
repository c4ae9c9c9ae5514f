/*
 * Makes each reading of the borrowed page on first request and keeps it.
 */
#include "article/story_page.hpp"

#include "html/text.hpp"

namespace pressby {

const std::string& StoryPage::text() {
  if (!text_) text_ = html::html_to_text(html_);
  return *text_;
}

const std::optional<Article>& StoryPage::article() {
  // The outer optional records that extraction ran, so even an empty result is kept and not
  // computed again.
  if (!article_) article_ = extract_article(html_, url_);
  return *article_;
}

const std::optional<Article>* StoryPage::article(const std::function<bool()>& interrupt) {
  if (!article_) {
    auto made = extract_article(html_, url_, interrupt);
    if (!made) return nullptr;
    article_ = std::move(*made);
  }
  return &*article_;
}

}  // namespace pressby
