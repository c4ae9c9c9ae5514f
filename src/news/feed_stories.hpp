#pragma once
// The stories of an issue from the HTML that its feed item carries, read by the shape the newsletter
// writes that HTML in (which is not the shape of its issue page).

#include <string_view>

#include "news/novelties.hpp"

namespace pressby {

enum class FeedStoryShape {
  None,             // the feed carries no issue's HTML (the LibHunt newsletters)
  StoryParagraphs,  // the first link of each `<p><span><a …>` (JavaScript and Go Weekly)
  HeadingLinks,     // `h3 > a` (PyCoder's Weekly)
  ListItemLinks,    // the links of list items, under the issue page's long-text, new-link rule (This Week in Rust)
};

// What a story is titled with when the newsletter marks it as sponsored.
inline constexpr std::string_view kSponsoredMark = " (sponsored)";

// Parsing only; an HTML without stories of that shape gives an empty list. Links are kept as written
// (a newsletter's own redirect included). A story whose block (its element and the siblings up to the
// next story) carries a "sponsor" label gets kSponsoredMark after its title.
NoveltyList parse_feed_novelties(FeedStoryShape shape, std::string_view html);

}  // namespace pressby
