#pragma once
// Internal to the reader's dialect (included only by src/reader/*.cpp): small scans over one line.

#include <cstddef>
#include <string_view>

#include "base/ascii.hpp"
#include "core/width.hpp"

namespace pressby {

inline std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && base::is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && base::is_blank(s.back())) s.remove_suffix(1);
  return s;
}

inline std::size_t leading_spaces(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] == ' ') ++n;
  return n;
}

// How many times `c` repeats from s[i] on.
inline std::size_t run_length(std::string_view s, std::size_t i, char c) {
  std::size_t j = i;
  while (j < s.size() && s[j] == c) ++j;
  return j - i;
}

// The end of the control sequence (ESC [ parameters final) that starts at s[i], an ESC; just past
// the ESC when no complete sequence starts there.
inline std::size_t skip_escape(std::string_view s, std::size_t i) {
  return i + next_glyph(s, i, 0, kReaderWidth).length;
}

}  // namespace pressby
