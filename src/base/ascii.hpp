#pragma once
// ASCII character classes and case, the same under every C locale (the C library's isspace and
// tolower follow the locale, and a web page's bytes must not). The white-space sets differ on purpose:
// each format defines its own, so a caller picks the one of the text it reads. Bytes from 0x80 up belong
// to no class here and keep their case.
//   is_html_space  space, tab, LF, FF, CR          is_ascii_alpha, is_ascii_digit, is_ascii_alnum
//   is_c_space     the same and VT                 is_ascii_hex_digit
//   is_blank       space and tab                   is_ascii_control: C0 and DEL; is_ascii_printable: 20..7E
//   ascii_lower, ascii_upper, ascii_lowered, ascii_uppered, equals_ignoring_ascii_case,
//   starts_with_ignoring_ascii_case

#include <cstddef>
#include <string>
#include <string_view>

namespace pressby::base {

// HTML's ASCII white space (also HTTP's and the WHATWG encoding sniffer's): space, tab, LF, FF, CR.
constexpr bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// C's isspace in the "C" locale: HTML's white space and VT.
// (\t \n \v \f \r are 0x09..0x0D: one range test, for the text scans that ask for every byte.)
constexpr bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A blank inside a line: space or tab.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

constexpr bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }

constexpr bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The C0 controls (0x00..0x1F) and DEL: the bytes a terminal acts on rather than draws.
constexpr bool is_ascii_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A byte that draws one character on its own: space to '~'.
constexpr bool is_ascii_printable(unsigned char c) { return c >= 0x20 && c < 0x7f; }

// The lower case of an ASCII capital; every other byte (UTF-8 included) is kept.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The upper case of an ASCII small letter; every other byte is kept.
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The text with its ASCII capitals lower-cased.
inline std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// The text with its ASCII small letters upper-cased.
inline std::string ascii_uppered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

// Whether two texts are equal once their ASCII capitals are lower-cased.
constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Whether `text` starts with `prefix` once the ASCII capitals of both are lower-cased.
constexpr bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace pressby::base
