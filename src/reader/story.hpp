#pragma once
// One story in the reader: its whole page and its article, and the texts the reader shows of each.
// The `a` key switches between the two (reader/viewer.cpp).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "article/story_page.hpp"

namespace pressby {

// What the reader shows of a story first, and what `a` switches between.
enum class StoryView { Page, Article };

// The view `a` leads to from `view`.
constexpr StoryView other_view(StoryView view) {
  return view == StoryView::Page ? StoryView::Article : StoryView::Page;
}

// The line above a whole page shown in place of an article the page does not have.
inline constexpr std::string_view kNoArticleNotice = "No article found on this page: showing the whole page";

// The reader text of an article: the key line, blank, line break, blank, then the article's reader
// text, which the extractor has already cleaned. Its dim lines are plain when colour is off.
std::string article_reader_text(std::string_view key_line, const Article& article, bool color);

// The reader text of a whole page: the key line, blank, line break, blank, then the page's text
// without controls, exactly what the reader shows outside article mode. With `notice`, the dim
// notice line (plain when colour is off) comes first: the article was asked for and there is none.
std::string page_reader_text(std::string_view key_line, std::string_view page_text, bool notice, bool color);

// The reader text of `view` of the page: the article, or the whole page under the notice when it has
// none; the whole page.
std::string story_reader_text(std::string_view key_line, StoryPage& page, StoryView view, bool color);
// The same, the article made while `interrupt` is asked now and then: nothing when it answered true.
std::optional<std::string> story_reader_text(std::string_view key_line, StoryPage& page, StoryView view, bool color,
                                             const std::function<bool()>& interrupt);

}  // namespace pressby
