/*
 * Measures text one glyph at a time. display_width asks next_glyph for the piece at each position,
 * then moves on by its length in bytes and adds its width in columns; printable ASCII is settled
 * inline in the header and the rest is classified here. The width so far is passed back in as the
 * column, since a tab's width depends on it.
 */
#include "core/width.hpp"

#include <algorithm>

#include "base/escapes.hpp"
#include "base/utf8.hpp"
#include "core/unicode.hpp"

namespace pressby {
namespace {

using base::kEsc;

// Bytes of the escape that starts at text[i] (an ESC), and whether it is a sequence at all.
Glyph escape_at(std::string_view text, std::size_t i, WidthRules::Escapes rule) {
  const std::size_t n = text.size();
  std::size_t j = i + 1;
  if (rule == WidthRules::Escapes::AsTerminal) {
    if (j < n && text[j] == '[') {
      ++j;
      while (j < n && !base::is_csi_final_byte(static_cast<unsigned char>(text[j]))) ++j;
    }
    // Steps past the final byte, or past the single byte after ESC. The bound covers text that
    // ends early: ESC [ 3 1 m takes 5 bytes, a lone ESC at the end takes 1.
    j = std::min(j + 1, n);
    return {Glyph::Kind::Escape, static_cast<std::uint32_t>(j - i), 0};
  }
  if (j < n && text[j] == '[') {
    for (++j; j < n; ++j) {
      auto c = static_cast<unsigned char>(text[j]);
      if (base::is_csi_final_byte(c)) return {Glyph::Kind::Escape, static_cast<std::uint32_t>(j + 1 - i), 0};
      // A byte that cannot belong to the sequence makes it incomplete. Only the ESC is then
      // consumed, and the '[' after it is measured as text.
      if (!base::is_csi_body_byte(c)) break;
    }
  }
  return {Glyph::Kind::Control, 1, 0};
}

}  // namespace

std::uint32_t code_point_width(std::int32_t code_point) { return terminal_width(code_point); }

Glyph next_glyph_slow(std::string_view text, std::size_t i, std::size_t column, const WidthRules& rules) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c == '\t') {
    // A tab_stop of 0 would divide by zero below. With stops every 4 columns, a tab at column 5
    // takes 3 columns and one at column 4 takes a full 4.
    const std::size_t stop = std::max<std::size_t>(rules.tab_stop, 1);
    return {Glyph::Kind::Tab, 1, static_cast<std::uint32_t>(stop - column % stop)};
  }
  // ESC is itself below 0x80, so it must be tested before the general control case.
  if (c == kEsc) return escape_at(text, i, rules.escapes);
  // Relies on next_glyph having taken printable ASCII already; a letter passed in directly would
  // be reported as a control.
  if (c < 0x80) return {Glyph::Kind::Control, 1, 0};
  const auto decoded = base::decode_utf8(text, i);
  // Only one byte is consumed, so decoding starts again at the very next byte and a broken
  // character may take several columns.
  if (!decoded) return {Glyph::Kind::Invalid, 1, 1};
  if (base::is_c1_control(decoded->code_point)) return {Glyph::Kind::Control, decoded->length, 0};
  return {Glyph::Kind::Char, decoded->length, code_point_width(decoded->code_point)};
}

std::size_t display_width(std::string_view text, const WidthRules& rules) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    Glyph glyph = next_glyph(text, i, width, rules);
    width += glyph.width;
    i += glyph.length;
  }
  return width;
}

}  // namespace pressby
