#pragma once
// The walk over the story of a mapped page, which makes its blocks: headings, paragraphs, list
// items, quotes, code line for line, tables, rules, inline runs with their marks and link numbers.

#include <cstddef>
#include <functional>
#include <string_view>

#include "article/article.hpp"
#include "article/article_content.hpp"
#include "article/blocks.hpp"

namespace pressby {

// The blocks of the element `story` of the mapped page. `title` is left out where the story repeats
// it as a heading; `page_url` resolves relative links; `page_bytes`, the page's size, bounds the list
// of links. `interrupt`, when given, is asked now and then; when it answers true the walk stops and
// throws ArticleInterrupted.
StoryBlocks walk_story(const PageMap& map, std::size_t story, std::string_view title, std::string_view page_url,
                       std::size_t page_bytes, const std::function<bool()>& interrupt = {});

}  // namespace pressby
