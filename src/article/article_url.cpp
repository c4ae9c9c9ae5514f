/*
 * Tells references into the page itself from others by the first character after any leading white
 * space.
 */
#include "article/article_url.hpp"

#include "base/ascii.hpp"

namespace pressby {

bool is_same_page_reference(std::string_view reference) {
  while (!reference.empty() && base::is_html_space(reference.front())) reference.remove_prefix(1);
  return reference.empty() || reference.front() == '#';
}

}  // namespace pressby
