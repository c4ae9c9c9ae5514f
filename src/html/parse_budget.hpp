#pragma once
// What one parse may cost. gumbo follows the HTML5 tree-construction rules, and two of them are
// costly on hostile pages: every token walks the stack of open elements (so a page nested n deep
// costs about n² steps), and every paragraph re-creates all the formatting elements still active (so
// a thousand unclosed <b id=…> times ten thousand paragraphs make ten million elements).
//
// A scan before parsing estimates both: it follows the stack of open elements the way the tree
// builder does but pops only where the builder surely pops, so its depth never falls short of the
// parser's, and it keeps the list of active formatting elements, counting all of them as re-created
// whenever the parser may have closed some. A page over either limit is refused before parsing.
//
// The scan reads markup with the tokenizer of scan_tokenizer.hpp and follows the tag tables of
// tag_tables.hpp; the parse itself allocates from the ParseArena of parse_arena.hpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pressby::html {

// The scan's estimate of the parser's work: the depth of the stack of open elements summed over the
// tags of the page (with the scan's own walks), the deepest it gets, and the bytes of the formatting
// elements the parser re-creates.
struct ParseWork {
  std::uint64_t stack_steps = 0;
  std::size_t max_depth = 0;
  std::uint64_t clone_bytes = 0;
  std::uint64_t elements = 0;  // start tags and re-created elements
};

// Real pages stay far below these: the pages we read need under a million steps, no re-created
// elements and a few thousand elements; a generated 10 MiB article four million steps and 400,000
// elements. Each element costs the parser about 200 bytes, so the element limit also bounds memory.
struct ParseLimits {
  std::uint64_t stack_steps = 200'000'000;
  std::uint64_t clone_bytes = std::uint64_t{256} << 20;
  std::uint64_t elements = 1'000'000;
};

// Stops once a limit is passed, so the scan itself stays cheap.
ParseWork estimate_parse_work(std::string_view html, const ParseLimits& limits = {});

// What gumbo's parse of a page really builds, to hold the scan's estimate against: the deepest chain
// of elements (html is 1) and the number of elements, template contents included. The scan's
// max_depth and elements never fall below these for a page it accepts.
struct ParsedShape {
  std::size_t depth = 0;
  std::uint64_t elements = 0;
};
ParsedShape parsed_shape(std::string_view html);

// Why a parse costing `work` is refused ("its elements nest too deeply", "it repeats too many open
// formatting elements", "it has too many elements", the first limit passed in that order), or nothing
// when the work is within the limits.
std::optional<std::string_view> refusal_reason(const ParseWork& work, const ParseLimits& limits = {});

// Whether the parse of a page costs more than the limits allow.
inline bool exceeds(const ParseWork& work, const ParseLimits& limits = {}) {
  return refusal_reason(work, limits).has_value();
}

}  // namespace pressby::html
