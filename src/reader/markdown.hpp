#pragma once
// The reader's markdown: a line-based dialect for prose converted from HTML, its skin, and the
// formatter that turns it into styled, wrapped terminal lines.
//
// The text is not authored markdown, so the dialect never joins lines and never eats characters
// that belong to the prose: every source line stays a line, raw HTML shows as text, and `_` is never
// an emphasis marker, so `__init__`, `snake_case` and `a*b*c` come out unchanged.
//
// style: the skin; blocks: what each line is; spans: its inline markers; format: the formatter.

#include "reader/blocks.hpp"
#include "reader/format.hpp"
#include "reader/spans.hpp"
#include "reader/style.hpp"
