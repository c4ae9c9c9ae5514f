#pragma once
// Link addresses of an article: a page's relative references made absolute (core/url's
// resolve_reference), for the Links list.

#include <string>
#include <string_view>

#include "core/url.hpp"  // resolve_reference

namespace pressby {

// Whether a link of the page points into the page itself (a bare fragment, or empty).
bool is_same_page_reference(std::string_view reference);

}  // namespace pressby
