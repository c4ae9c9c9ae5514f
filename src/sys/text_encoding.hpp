#pragma once
// Text in another character set than UTF-8, turned into UTF-8 by the system's own converter.

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace pressby::sys {

// Converts `bytes` from the character set named `charset` (a name the system converter knows, such as
// "WINDOWS-1252", "CP932" or "UTF-16LE"; case does not matter) into UTF-8. A byte sequence that does not
// convert becomes one U+FFFD and the conversion goes on after it (for UTF-16 and UTF-32 after the whole
// code unit, so the rest stays aligned); a sequence cut off at the end becomes one U+FFFD too. No byte-order
// mark is added or removed. The text is at most `limit` bytes, cut after the last whole character that
// fits: the conversion stops there, and its buffer never grows past the limit. Returns nothing when the
// converter does not know the name.
std::optional<std::string> to_utf8(std::string_view bytes, std::string_view charset,
                                   std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace pressby::sys
