#pragma once
// What a page says of itself: its title, author, date of publication and site, read from its own
// metadata (Open Graph and article properties, schema.org JSON-LD, named meta elements) before its
// visible text.

#include <string_view>

#include "article/article.hpp"
#include "article/article_content.hpp"

namespace pressby {

// One line each, cleaned of control characters; empty when the page does not say.
ArticleMeta read_metadata(const PageMap& map, std::string_view page_url);

}  // namespace pressby
