/*
 * Builds the table of sequences that cells index by style number: plain first, then each element's
 * styles in turn. sgr_ and canonical_ grow together, so one index serves both.
 */
#include "reader/format/palette.hpp"

#include <algorithm>

#include "reader/spans.hpp"

namespace pressby {

Palette::Palette(const ReaderSkin& skin) {
  sgr_.emplace_back();  // style 0: plain
  canonical_.push_back(0);
  paragraph = add_with_marks(skin, skin.paragraph);
  // Sixteen styles for each of ten prose elements, four single ones and plain make 165, which fits
  // the 8-bit index.
  for (std::size_t level = 0; level < 8; ++level) headers[level] = add_with_marks(skin, skin.headers[level]);
  table = add_with_marks(skin, skin.table);
  code_block = add(skin.code_block);
  bullet = add(skin.bullet.style);
  quote = add(skin.quote_mark.style);
  rule = add(skin.horizontal_rule.style);
}

std::uint8_t Palette::add(const Style& style) {
  sgr_.push_back(style.plain() ? std::string() : style.sgr());
  // The new entry is already in the list, so the search always finds one, at the latest itself.
  auto same = std::find(sgr_.begin(), sgr_.end(), sgr_.back());
  canonical_.push_back(static_cast<std::uint8_t>(same - sgr_.begin()));
  return static_cast<std::uint8_t>(sgr_.size() - 1);
}

std::uint8_t Palette::add_with_marks(const ReaderSkin& skin, const Style& base) {
  std::uint8_t first = 0;
  for (std::uint8_t marks = 0; marks < 16; ++marks) {
    Style s = base;
    if (marks & kMarkStrong) s = s.over(skin.bold);
    if (marks & kMarkEmphasis) s = s.over(skin.italic);
    if (marks & kMarkStruck) s = s.over(skin.strikeout);
    if (marks & kMarkCode) s = s.over(skin.inline_code);
    std::uint8_t index = add(s);
    if (marks == 0) first = index;
  }
  return first;
}

}  // namespace pressby
