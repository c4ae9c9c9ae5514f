#pragma once
// A newsletter's feed (RSS 2.0 or Atom), read with expat: its items as issues (title, link, date) and,
// where an item carries it, the HTML. Feeds come from the network like any page, so the reader
// is bounded: a feed too large, too deep, with too many items, with a document type that declares
// entities (the "billion laughs"), with an item without a link or a link that is not http or https, is
// refused as a whole with one line that says why. Nothing here downloads or writes to the terminal.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.hpp"

namespace pressby {

struct FeedItem {
  std::string title;  // one line: character references decoded, blanks collapsed, no control character
  std::string link;   // an absolute http or https address, as the feed wrote it
  std::string date;   // "YYYY-MM-DD" when the feed's date reads as one, otherwise empty
  std::string body;   // the item's HTML (content:encoded, Atom content, description, summary), or empty
};

// The items, newest first: by date when every item has one (ties keep the feed's order), otherwise in
// the feed's own order.
struct Feed {
  std::vector<FeedItem> items;
};

struct FeedLimits {
  std::size_t bytes = 8 * 1024 * 1024;
  std::size_t depth = 32;     // nested elements, the root counted
  std::size_t items = 1'000;  // a newsletter's feed holds a few dozen
};

// Parsing only; `xml` is UTF-8 text (the download's character set already applied). The error is one
// line: "the feed is refused: <why>".
std::expected<Feed, Error> parse_feed(std::string_view xml, const FeedLimits& limits = {});

// "YYYY-MM-DD" from an RSS date ("Tue, 18 Aug 2026 10:00:00 +0000") or an Atom date
// ("2026-08-18T10:00:00Z"), empty for anything else.
std::string feed_date(std::string_view text);

}  // namespace pressby
