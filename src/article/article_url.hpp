#pragma once
// Link addresses of an article: a page's relative references made absolute, for the Links list.

#include <string>
#include <string_view>

namespace pressby {

// `reference` resolved against the absolute address `base` (the reference resolution of RFC 3986:
// scheme-relative, absolute-path, query-only and relative-path references, dot segments removed).
// A reference with a scheme of its own is returned as written; so is any reference when `base` has no
// scheme. White space around the reference is dropped.
std::string resolve_reference(std::string_view base, std::string_view reference);

// Whether a link of the page points into the page itself (a bare fragment, or empty).
bool is_same_page_reference(std::string_view reference);

}  // namespace pressby
