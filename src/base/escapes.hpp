#pragma once
// The bytes of terminal escape sequences (ECMA-48), as the key decoder, the width rules and the Windows
// console's translator all read them. A control sequence is ESC [, then parameter bytes (0x30..0x3F:
// digits, ';', ':' and the private markers < = > ?), then intermediate bytes (0x20..0x2F), then one final
// byte (0x40..0x7E) that names it. An escape sequence without '[' is ESC, intermediate bytes, one final
// byte.

#include <string_view>

namespace pressby::base {

inline constexpr char kEsc = '\x1b';

// The terminal given back after another program drew on it (a console browser in the foreground): the
// modes a full-screen program turns on, each turned off again. The cursor shown; no mouse reporting in
// any of its encodings; no bracketed paste; cursor keys and keypad in their normal mode.
inline constexpr std::string_view kForeignModesOff =
    "\x1b[?25h\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l\x1b[?2004l\x1b[?1l\x1b>";

// The main screen again, its cursor where it was when the second screen was entered. Sent after a
// program that could not leave the second screen itself: on a main screen some terminals would move
// the cursor to a position saved long before.
inline constexpr std::string_view kLeaveSecondScreen = "\x1b[?1049l";

// 0x30..0x3F: the parameters of a control sequence.
constexpr bool is_csi_parameter_byte(unsigned char c) { return c >= 0x30 && c <= 0x3f; }

// 0x20..0x2F: between the parameters (or ESC) and the final byte.
constexpr bool is_intermediate_byte(unsigned char c) { return c >= 0x20 && c <= 0x2f; }

// 0x40..0x7E ('@' to '~'): the byte that ends a control sequence.
constexpr bool is_csi_final_byte(unsigned char c) { return c >= 0x40 && c <= 0x7e; }

// 0x20..0x3F: a byte that may stand between ESC [ and the final byte. The readers that only need a
// sequence's end take either kind in any order, as terminals do.
constexpr bool is_csi_body_byte(unsigned char c) { return is_intermediate_byte(c) || is_csi_parameter_byte(c); }

}  // namespace pressby::base
