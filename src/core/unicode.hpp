#pragma once
// The little of Unicode the program needs: strict UTF-8 decoding, a code point's terminal width and its
// lower case. The width and case data come from a table generated from utf8proc at development time, so
// every platform measures and folds text the same way without linking a Unicode library. The byte rules
// and the encoder (append_utf8) are in core/utf8, included here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/utf8.hpp"

namespace pressby {

// One UTF-8 character and how many bytes it took.
struct DecodedChar {
  std::int32_t code_point = 0;
  std::uint32_t length = 0;
};

// The character that starts at text[i] (i < text.size()), or nothing when the bytes there start no valid
// UTF-8 character: no overlong forms, no surrogates, nothing past U+10FFFF, no cut-off sequence.
std::optional<DecodedChar> decode_utf8(std::string_view text, std::size_t i);

// Columns of one code point on a terminal: 2 for wide characters, 0 for combining marks and controls,
// 1 otherwise (also for values that are no code point).
std::uint32_t terminal_width(std::int32_t code_point);

// The simple lower-case mapping of one code point (itself when it has none).
std::int32_t to_lower(std::int32_t code_point);

}  // namespace pressby
