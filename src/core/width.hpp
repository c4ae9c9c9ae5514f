#pragma once
// Display width: how many terminal columns a text takes. The select prompt and the reader measure
// with the same decoder and differ only where a terminal leaves room for choice: the tab stops and
// how an escape sequence is delimited.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/ascii.hpp"

namespace pressby {

struct WidthRules {
  enum class Escapes : std::uint8_t {
    // As a terminal consumes them: ESC takes the byte after it, and ESC [ runs to the next byte in
    // @..~ (or to the end of the text).
    AsTerminal,
    // Only a complete control sequence (ESC [, parameter bytes 0x20..0x3f, a final byte in @..~) is
    // one; an ESC that starts none stands alone and what follows it counts as text.
    CompleteOnly,
  };

  // Tab stops every `tab_stop` columns (at least 1), counted from the start of the measured text.
  std::size_t tab_stop = 8;
  Escapes escapes = Escapes::AsTerminal;
};

// The prompt's rules (tabs every 8 columns, escapes as a terminal reads them) and the reader's (tabs
// every 4, complete sequences only).
inline constexpr WidthRules kPromptWidth{8, WidthRules::Escapes::AsTerminal};
inline constexpr WidthRules kReaderWidth{4, WidthRules::Escapes::CompleteOnly};

// One piece of text as the terminal sees it.
struct Glyph {
  enum class Kind : std::uint8_t {
    Char,     // a printable character: ASCII or valid UTF-8 (wide ones take two columns, marks none)
    Tab,      // width = columns up to the next tab stop
    Escape,   // an escape sequence, no room
    Control,  // another C0 or C1 control, DEL, or a lone ESC: no room
    Invalid,  // a byte that starts no valid UTF-8 character: one column (shown as U+FFFD)
  };
  Kind kind = Kind::Char;
  std::uint32_t length = 1;  // bytes
  std::uint32_t width = 0;   // columns
};

// Columns of one code point on a terminal: two for wide characters, none for combining marks and
// controls, one otherwise.
std::uint32_t code_point_width(std::int32_t code_point);

// Everything but printable ASCII, which next_glyph settles inline.
Glyph next_glyph_slow(std::string_view text, std::size_t i, std::size_t column, const WidthRules& rules);

// The glyph that starts at text[i] (i < text.size()); `column` places a tab.
inline Glyph next_glyph(std::string_view text, std::size_t i, std::size_t column, const WidthRules& rules) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (base::is_ascii_printable(c)) return {Glyph::Kind::Char, 1, 1};
  return next_glyph_slow(text, i, column, rules);
}

// Columns the whole text takes on one line.
std::size_t display_width(std::string_view text, const WidthRules& rules);

}  // namespace pressby
