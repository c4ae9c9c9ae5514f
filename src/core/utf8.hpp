#pragma once
// UTF-8 at the byte level: which bytes start a character and how long it is, which continue one, and
// how the C1 controls are encoded. The decoder in core/unicode is built on these; code that only steps
// over or checks bytes uses them directly, so every part of the program draws the same line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pressby {

// A byte 10xxxxxx: the second or a later byte of a multi-byte character.
constexpr bool is_utf8_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// Bytes in the character a byte starts: 1 for ASCII, 2 for C2..DF, 3 for E0..EF, 4 for F0..F4; 0 for a
// byte that starts none: a continuation byte, C0 and C1 (they would only start overlong forms) and
// F5..FF (past U+10FFFF).
constexpr std::uint32_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xc2 || lead > 0xf4) return 0;
  return lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
}

// The bytes that may follow a lead byte.
struct Utf8ByteRange {
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  constexpr bool contains(unsigned char byte) const { return byte >= low && byte <= high; }
};

// Any continuation byte, narrowed after E0 (no overlong three-byte form), ED (no surrogate), F0 (no
// overlong four-byte form) and F4 (nothing past U+10FFFF). The later bytes take any continuation byte.
constexpr Utf8ByteRange utf8_second_byte_range(unsigned char lead) {
  switch (lead) {
    case 0xe0:
      return {0xa0, 0xbf};
    case 0xed:
      return {0x80, 0x9f};
    case 0xf0:
      return {0x90, 0xbf};
    case 0xf4:
      return {0x80, 0x8f};
    default:
      return {};
  }
}

// The C1 controls, U+0080..U+009F.
constexpr bool is_c1_control(std::int32_t code_point) { return code_point >= 0x80 && code_point <= 0x9f; }

// Whether text[i] starts the UTF-8 form of a C1 control: C2 80..C2 9F.
constexpr bool is_c1_control_at(std::string_view text, std::size_t i) {
  return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xc2 &&
         is_c1_control(static_cast<unsigned char>(text[i + 1]));
}

// Appends the UTF-8 form of a code point (U+0000..U+10FFFF). Inline: entity decoding calls it per reference.
inline void append_utf8(std::string& out, std::int32_t code_point) {
  const auto c = static_cast<std::uint32_t>(code_point);
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    const char bytes[] = {static_cast<char>(0xc0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3f))};
    out.append(bytes, 2);
  } else if (c < 0x10000) {
    const char bytes[] = {static_cast<char>(0xe0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3f)),
                          static_cast<char>(0x80 | (c & 0x3f))};
    out.append(bytes, 3);
  } else {
    const char bytes[] = {static_cast<char>(0xf0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3f)),
                          static_cast<char>(0x80 | ((c >> 6) & 0x3f)), static_cast<char>(0x80 | (c & 0x3f))};
    out.append(bytes, 4);
  }
}

}  // namespace pressby
