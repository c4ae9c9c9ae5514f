#pragma once
// The inline markers of one line of the reader's dialect.

#include <cstdint>
#include <string_view>
#include <vector>

namespace pressby {

// Which markers enclose a span: strong (**), emphasis (*), strike-through (~~), code (`). The skin
// says how each is drawn.
enum SpanMark : std::uint8_t { kMarkStrong = 1, kMarkEmphasis = 2, kMarkStruck = 4, kMarkCode = 8 };

struct Span {
  std::string_view text;
  std::uint8_t marks = 0;  // SpanMark bits
  friend bool operator==(const Span&, const Span&) = default;
};

// `**bold**`, `*italic*`, `~~struck~~` and `code`; a marker that cannot open or close (a*b*c, 2 * 3,
// an unmatched one) stays text. Adjacent spans may share marks.
std::vector<Span> parse_inline(std::string_view text);
// The same, appended to `out`.
void append_inline_spans(std::string_view text, std::vector<Span>& out);

}  // namespace pressby
