/*
 * Checks parse_inline by turning the spans it returns back into one compact string and comparing
 * that with a table, so a wrong split, a wrong mark or a leftover marker shows up as a text
 * difference.
 */
#include "reader/spans.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace pressby {
namespace {

// Spans in a compact notation: plain text as is, styled text as [marks:text] with b, i, s, c.
std::string show(const std::vector<Span>& spans) {
  std::string out;
  for (const Span& s : spans) {
    // Unstyled spans are joined with nothing between them, so the table does not pin whether plain
    // text arrives as one span or several.
    if (s.marks == 0) {
      out += s.text;
      continue;
    }
    out += '[';
    if (s.marks & kMarkStrong) out += 'b';
    if (s.marks & kMarkEmphasis) out += 'i';
    if (s.marks & kMarkStruck) out += 's';
    if (s.marks & kMarkCode) out += 'c';
    out += ':';
    out += s.text;
    out += ']';
  }
  return out;
}

TEST(MarkdownInline, MarkersStyleOnlyWhereTheyCannotBeProse) {
  struct Case {
    std::string_view in, out;
  };
  // Nesting splits a span wherever its set of marks changes: bold around an italic part gives b,
  // bi, b. Markers that style nothing must come back as literal text.
  const Case cases[] = {
      {"a **bold** word", "a [b:bold] word"},
      {"an *italic* word", "an [i:italic] word"},
      {"~~struck~~ out", "[s:struck] out"},
      {"call `f(a*b*c)` now", "call [c:f(a*b*c)] now"},
      {"``a ` b``", "[c:a ` b]"},
      {"**bold *and italic* too**", "[b:bold ][bi:and italic][b: too]"},
      {"(*aside*), then", "([i:aside]), then"},
      {"a*b*c", "a*b*c"},
      {"__init__ and __main__", "__init__ and __main__"},
      {"snake_case_name", "snake_case_name"},
      {"2 * 3 * 4", "2 * 3 * 4"},
      {"def f(*args, **kwargs)", "def f(*args, **kwargs)"},
      {"char *p, *q;", "char *p, *q;"},
      {"*open but never closed", "*open but never closed"},
      {"~single~ tilde", "~single~ tilde"},
      {"***", "***"},
      {"<b>raw</b> &amp; html", "<b>raw</b> &amp; html"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(parse_inline(c.in)), c.out) << c.in;
}

}  // namespace
}  // namespace pressby
