#pragma once
// The story's blocks in the reader's dialect: headings, paragraphs, list items and quotes with their
// marks, fenced code, pipe tables, link numbers after their text and a closing list of links.

#include <string>
#include <string_view>

#include "article/blocks.hpp"

namespace pressby {

// The reader's text of the blocks, then the Links list when there are links.
std::string print_reader(const StoryBlocks& story);

// A paragraph line of the reader's dialect that reads as the text itself: a line that would start a
// heading, list item, quote, rule, code fence or table row is given a leading zero-width space.
std::string as_prose_line(std::string_view text);

}  // namespace pressby
