#pragma once
// The story's blocks as plain text: what a summary is asked about and what `pressby-scrape article`
// prints.

#include <string>

#include "article/blocks.hpp"

namespace pressby {

// One heading, paragraph or list item a line, code line for line, a table row a line with its cells
// apart by tabs. Captions, rules, the byline, images and link numbers are left out.
std::string print_plain(const StoryBlocks& story);

}  // namespace pressby
