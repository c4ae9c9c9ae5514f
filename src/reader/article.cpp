/*
 * Reports no article for every input, as both arguments are ignored.
 */
#include "reader/article.hpp"

namespace pressby {

std::optional<Article> extract_article(std::string_view, std::string_view) { return std::nullopt; }

}  // namespace pressby
