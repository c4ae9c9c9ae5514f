#include "reader/story.hpp"

#include "base/ascii.hpp"
#include "core/text.hpp"
#include "reader/frame.hpp"

namespace pressby {

namespace {

// `text` without its SGR sequences. The extractor removed every control of the page, so the only
// escape sequences left in an article's text are its own styles.
void append_without_styles(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < text.size() && (base::is_ascii_digit(text[end]) || text[end] == ';')) ++end;
      if (end < text.size() && text[end] == 'm') {
        i = end;
        continue;
      }
    }
    out.push_back(text[i]);
  }
}

}  // namespace

std::string article_reader_text(std::string_view key_line, const Article& article, bool color) {
  if (color) return reader_text(key_line, article.reader_text);
  std::string text = reader_text(key_line, {});
  append_without_styles(text, article.reader_text);
  return text;
}

std::string page_reader_text(std::string_view key_line, std::string_view page_text, bool notice, bool color) {
  std::string text = reader_text(key_line, notice ? paint(kNoArticleNotice, Color::Dim, color) + "\n" : "");
  // The page is copied once, never held twice.
  append_without_controls(text, page_text);
  return text;
}

std::string story_reader_text(std::string_view key_line, StoryPage& page, StoryView view, bool color) {
  return *story_reader_text(key_line, page, view, color, {});
}

std::optional<std::string> story_reader_text(std::string_view key_line, StoryPage& page, StoryView view, bool color,
                                             const std::function<bool()>& interrupt) {
  if (view == StoryView::Article) {
    const std::optional<Article>* article = page.article(interrupt);
    if (!article) return std::nullopt;
    if (*article) return article_reader_text(key_line, **article, color);
  }
  return page_reader_text(key_line, page.text(), view == StoryView::Article, color);
}

}  // namespace pressby
