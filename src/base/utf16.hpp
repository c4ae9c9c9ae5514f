#pragma once
// UTF-16 surrogates, as Windows hands text over (console key events, wide strings, UTF-16 pages): a code
// point past U+FFFF comes as a high surrogate (D800..DBFF) followed by a low one (DC00..DFFF).

#include <cstdint>

namespace pressby::base {

constexpr bool is_high_surrogate(char32_t unit) { return unit >= 0xd800 && unit <= 0xdbff; }

constexpr bool is_low_surrogate(char32_t unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

constexpr bool is_surrogate(char32_t unit) { return unit >= 0xd800 && unit <= 0xdfff; }

// The code point a high and a low surrogate stand for together.
constexpr char32_t from_surrogate_pair(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00);
}

// The two surrogates of a code point past U+FFFF (U+10000..U+10FFFF).
struct SurrogatePair {
  char16_t high;
  char16_t low;
};
constexpr SurrogatePair to_surrogate_pair(char32_t code_point) {
  return {static_cast<char16_t>(0xd800 + ((code_point - 0x10000) >> 10)),
          static_cast<char16_t>(0xdc00 + ((code_point - 0x10000) & 0x3ff))};
}

}  // namespace pressby::base
