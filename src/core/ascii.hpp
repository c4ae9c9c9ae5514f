#pragma once
// ASCII character classes and case, the same under every C locale. The white-space sets differ on
// purpose: each format defines its own, so a caller picks the one of the text it reads.

#include <cstddef>
#include <string>
#include <string_view>

namespace pressby {

// HTML's ASCII white space (also HTTP's and the WHATWG encoding sniffer's): space, tab, LF, FF, CR.
constexpr bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// C's isspace in the "C" locale: HTML's white space and VT.
// (\t \n \v \f \r are 0x09..0x0D: one range test, for the text scans that ask for every byte.)
constexpr bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A blank inside a line: space or tab.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The lower case of an ASCII capital; every other byte (UTF-8 included) is kept.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with its ASCII capitals lower-cased.
inline std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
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

}  // namespace pressby
