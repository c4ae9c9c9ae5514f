#pragma once
// UTF-8 at the byte level: which bytes start a character and how long it is, which continue one, the
// strict decoding of one character, the encoder, and how the C1 controls are encoded. Every part of the
// program that steps over, checks, cuts or decodes UTF-8 uses these, so all of them draw the same line
// between a character and an invalid byte.
//   is_utf8_continuation, utf8_sequence_length, utf8_second_byte_range   the byte rules
//   decode_utf8 (one character, or nothing), append_utf8, utf8_length_of  decoding and encoding
//   complete_utf8_prefix          the whole characters of a text cut anywhere
//   is_scalar_value, is_c1_control, is_c1_control_at, kUtf8Replacement
//   is_word_byte                  a byte of a letter or digit of any script

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pressby::base {

// U+FFFD REPLACEMENT CHARACTER in UTF-8: what an invalid byte is shown and stored as.
inline constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

// A byte of a word: an ASCII letter or digit, or any byte of a character beyond ASCII (letters and
// digits of every other script). A marker touching one is part of a word, not emphasis.
constexpr bool is_word_byte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         static_cast<unsigned char>(c) >= 0x80;
}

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

// A Unicode scalar value: a code point that is not a surrogate, what UTF-8 may encode.
constexpr bool is_scalar_value(std::int64_t code_point) {
  return code_point >= 0 && code_point <= 0x10ffff && !(code_point >= 0xd800 && code_point <= 0xdfff);
}

// One UTF-8 character and how many bytes it took.
struct DecodedChar {
  std::int32_t code_point = 0;
  std::uint32_t length = 0;
};

// The character that starts at text[i] (i < text.size()), or nothing when the bytes there start no valid
// UTF-8 character: no overlong forms, no surrogates, nothing past U+10FFFF, no cut-off sequence.
constexpr std::optional<DecodedChar> decode_utf8(std::string_view text, std::size_t i) {
  const std::size_t left = text.size() - i;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return DecodedChar{lead, 1};
  const std::uint32_t length = utf8_sequence_length(lead);
  if (length == 0 || left < length) return std::nullopt;
  // The second byte's range rules out the overlong forms, the surrogates and what lies past U+10FFFF.
  if (!utf8_second_byte_range(lead).contains(byte(1))) return std::nullopt;
  for (std::uint32_t k = 2; k < length; ++k) {
    if (!is_utf8_continuation(byte(k))) return std::nullopt;
  }
  std::int32_t code = lead & (0x7f >> length);
  for (std::uint32_t k = 1; k < length; ++k) code = (code << 6) | (byte(k) & 0x3f);
  return DecodedChar{code, length};
}

// Bytes of the UTF-8 form of a code point (U+0000..U+10FFFF), as append_utf8 writes it.
constexpr std::size_t utf8_length_of(char32_t code_point) {
  return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

// Appends the UTF-8 form of a code point (U+0000..U+10FFFF; a lone surrogate gets the three bytes of its
// number). Inline: entity decoding calls it per reference.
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

// The leading part of `text` that holds only whole UTF-8 characters: a character cut at the end waits
// for its other bytes (invalid bytes count as whole: they cannot be completed). For a stream written in
// pieces: what this returns may go on, the rest waits for the next piece.
constexpr std::size_t complete_utf8_prefix(std::string_view text) {
  // Only the last three bytes can belong to a character that is not yet complete.
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if (is_utf8_continuation(byte)) continue;  // look further back for its lead
    return utf8_sequence_length(byte) > back ? size - back : size;
  }
  return size;
}

// The C1 controls, U+0080..U+009F.
constexpr bool is_c1_control(std::int32_t code_point) { return code_point >= 0x80 && code_point <= 0x9f; }

// Whether text[i] starts the UTF-8 form of a C1 control: C2 80..C2 9F.
constexpr bool is_c1_control_at(std::string_view text, std::size_t i) {
  return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xc2 &&
         is_c1_control(static_cast<unsigned char>(text[i + 1]));
}

}  // namespace pressby::base
