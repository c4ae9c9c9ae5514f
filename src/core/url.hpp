#pragma once
// The few pieces of an address the program looks at, read the same way everywhere. These are plain
// splits, not a URL parser: an address is only ever passed on as the page wrote it.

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

}  // namespace pressby
