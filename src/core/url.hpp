#pragma once
// The few pieces of an address the program looks at, read the same way everywhere, and the one
// resolver of references (a page's links, a redirect's Location). The pieces are plain splits, not a
// URL parser: an address is only ever passed on as the page or the server wrote it.

#include <optional>
#include <string>
#include <string_view>

namespace pressby {

// The scheme of an address, ASCII-lower-cased: the text before the first ':' (empty when there is none).
std::string scheme_of(std::string_view url);

// The authority of an absolute address (user information, host and port), as a view into `url`: what
// follows the first "://" up to the first '/', '?' or '#' after it. Nothing when there is no "://".
std::optional<std::string_view> authority_of(std::string_view url);

// The host of an absolute address: its authority without user information and port. An IPv6 literal
// keeps its brackets ("[::1]"). Empty when there is no "://".
std::string_view host_of(std::string_view url);

// The address with the ASCII capitals of its authority lower-cased, as a URL serialiser writes a host;
// the rest is kept as it is.
std::string with_lowercase_authority(std::string_view url);

// `reference` resolved against the absolute address `base` (the reference resolution of RFC 3986:
// scheme-relative, absolute-path, query-only and relative-path references, dot segments removed).
// A reference with a scheme of its own is returned as written; so is any reference when `base` has no
// scheme. White space around the reference is dropped.
std::string resolve_reference(std::string_view base, std::string_view reference);

}  // namespace pressby
