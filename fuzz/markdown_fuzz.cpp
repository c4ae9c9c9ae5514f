// libFuzzer target: the reader's markdown formatter accepts any bytes at any width and never crashes,
// reads out of bounds or takes more than linear time. Also checks what holds for every input: no
// line is wider than the width (but for a double-width character on a one-column width), and the
// recorded width of each line is its display width.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "reader/markdown.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the width, 1 to 128 columns; the rest is the text.
  const auto width = static_cast<std::uint16_t>(data[0] % 128 + 1);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const pressby::ReaderSkin skin = [] {
    pressby::ReaderSkin s;
    s.code_block.align = pressby::Align::Center;
    s.table.align = pressby::Align::Center;
    return s;
  }();
  const auto formatted = pressby::format_markdown(text, skin, width);
  for (std::size_t i = 0; i < formatted.size(); ++i) {
    if (formatted.width(i) > std::max<std::uint16_t>(width, 2)) std::abort();
    if (formatted.width(i) != pressby::reader_columns(formatted.line(i))) std::abort();
  }
  (void)pressby::parse_inline(text);
  return 0;
}
