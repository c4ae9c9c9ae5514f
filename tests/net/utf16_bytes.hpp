#pragma once
// Pages in UTF-16 for the character-set tests: text as UTF-16 bytes in either byte order, after a
// byte-order mark when asked for one.

#include <string>
#include <string_view>

namespace pressby::testing {

inline std::string utf16(std::u16string_view text, bool big_endian, bool mark) {
  std::string out;
  auto put = [&](char16_t unit) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  };
  if (mark) put(u'\uFEFF');
  for (char16_t unit : text) put(unit);
  return out;
}

}  // namespace pressby::testing
