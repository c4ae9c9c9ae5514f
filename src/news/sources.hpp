#pragma once
// The six newsletters as rows of one table: where the archive lives, how its entries and the stories
// of an issue page are found, and the messages of every stop. How a download is shown on the terminal
// is no part of it: that belongs to the commands.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/lang.hpp"
#include "news/archive_layouts.hpp"
#include "news/feed_stories.hpp"

namespace pressby {

// Which story items of an issue page are listed.
enum class KeepRule {
  AnyText,          // every item whose converted text is not empty
  LongTextNewLink,  // text longer than 14 bytes and a link no kept link contains
};

struct Source {
  Lang lang;
  std::string_view archive_path;
  // The layouts the archive page has had, tried in this order: the first whose entry selector matches
  // anything on a page reads it. When none matches, the first one reads the page (and finds nothing).
  std::span<const ArchiveLayout> archive_layouts;
  std::string_view no_entry_message;

  CompiledSelector container_selector;
  std::string_view container_selector_message;  // when the container selector does not compile
  CompiledSelector item_selector;
  std::optional<CompiledSelector> inner_item_selector;  // none: the items are the item_selector matches themselves
  KeepRule keep;
  std::string_view missing_href_message;

  // The newsletter's feed under the same origin, read when the archive page or an issue page has
  // changed, and the shape of the HTML its items carry.
  std::string_view feed_path;
  FeedStoryShape feed_stories;
};

// The row of `lang`; the table is built, and its selectors compiled, on the first call.
const Source& source_of(Lang lang);

// "https://<host>" + archive path, the host replaced by the configured origin.
std::string archive_address(const Source& source, std::string_view origin);

// "https://<host>" + feed path, the host replaced by the configured origin.
std::string feed_address(const Source& source, std::string_view origin);

// The line shown after a stop on a page that no longer has the shape its newsletter's rules read.
std::string changed_layout_hint(std::string_view page_address);

}  // namespace pressby
