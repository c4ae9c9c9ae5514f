#pragma once
// The bytes of terminal escape sequences (ECMA-48), as the key decoder, the width rules and the Windows
// console's translator all read them. A control sequence is ESC [, then parameter bytes (0x30..0x3F:
// digits, ';', ':' and the private markers < = > ?), then intermediate bytes (0x20..0x2F), then one final
// byte (0x40..0x7E) that names it. An escape sequence without '[' is ESC, intermediate bytes, one final
// byte.

namespace pressby::base {

inline constexpr char kEsc = '\x1b';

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
