#pragma once
// The little of Unicode the program needs beyond UTF-8's byte rules (base/utf8: decoding, encoding): a
// code point's terminal width and its lower case. The data come from a table generated from utf8proc at
// development time, so every platform measures and folds text the same way without linking a Unicode
// library.

#include <cstdint>

namespace pressby {

// Columns of one code point on a terminal: 2 for wide characters, 0 for combining marks and controls,
// 1 otherwise (also for values that are no code point).
std::uint32_t terminal_width(std::int32_t code_point);

// The simple lower-case mapping of one code point (itself when it has none).
std::int32_t to_lower(std::int32_t code_point);

}  // namespace pressby
