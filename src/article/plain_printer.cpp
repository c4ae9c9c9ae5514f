/*
 * Flattens the story's blocks into lines in one pass. No state is kept between blocks, so quote
 * depth and list numbers leave no trace.
 */
#include "article/plain_printer.hpp"

namespace pressby {

namespace {

void append_line(std::string& out, const std::string& line) {
  if (line.empty()) return;
  out += line;
  out += '\n';
}

}  // namespace

std::string print_plain(const StoryBlocks& story) {
  std::string out;
  for (const StoryBlock& block : story.blocks) {
    switch (block.kind) {
      case StoryBlockKind::Heading:
      case StoryBlockKind::Paragraph:
      case StoryBlockKind::Item:
        if (!block.caption) append_line(out, plain_text(block.line));
        break;
      case StoryBlockKind::Code:
        // Written without append_line, which drops empty lines: a blank line inside code has to
        // stay.
        for (const std::string& line : block.code) {
          out += line;
          out += '\n';
        }
        break;
      case StoryBlockKind::Table:
        for (const auto& row : block.rows) {
          std::string line;
          for (const Line& cell : row) {
            const std::string text = plain_text(cell);
            // Empty cells take no tab, so the cells "a", "" and "b" give "a", one tab, "b".
            if (text.empty()) continue;
            if (!line.empty()) line += '\t';
            line += text;
          }
          append_line(out, line);
        }
        break;
      case StoryBlockKind::Rule:
      case StoryBlockKind::Byline:
        break;
    }
  }
  return out;
}

}  // namespace pressby
