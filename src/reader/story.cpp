#include "reader/story.hpp"

#include "core/text.hpp"
#include "html/text.hpp"
#include "reader/viewer.hpp"

namespace pressby {

const std::string& StoryPage::text() {
  if (!text_) text_ = html::html_to_text(html_);
  return *text_;
}

const std::optional<Article>& StoryPage::article() {
  if (!article_) article_ = extract_article(html_, url_);
  return *article_;
}

std::string article_reader_text(std::string_view key_line, const Article& article) {
  return reader_text(key_line, article.reader_text);
}

std::string page_reader_text(std::string_view key_line, std::string_view page_text, bool notice, bool color) {
  std::string text = reader_text(key_line, notice ? paint(kNoArticleNotice, Color::Dim, color) + "\n" : "");
  // The page is copied once, never held twice.
  append_without_controls(text, page_text);
  return text;
}

std::string story_reader_text(std::string_view key_line, StoryPage& page, StoryView view, bool color) {
  if (view == StoryView::Article) {
    if (const auto& article = page.article()) return article_reader_text(key_line, *article);
  }
  return page_reader_text(key_line, page.text(), view == StoryView::Article, color);
}

}  // namespace pressby
