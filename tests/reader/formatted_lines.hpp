#pragma once
// Formatted reader lines as plain text, for tests that compare what the lines say.

#include <string>
#include <string_view>
#include <vector>

#include "reader/format.hpp"

namespace pressby::testing {

// The text of a formatted line without its escape sequences.
inline std::string plain(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b') {
      while (i < line.size() && line[i] != 'm') ++i;
      continue;
    }
    out += line[i];
  }
  return out;
}

inline std::vector<std::string> plain_lines(const FormattedText& text) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < text.size(); ++i) lines.push_back(plain(text.line(i)));
  return lines;
}

}  // namespace pressby::testing
