// libFuzzer target: the feed reader accepts any text: it reads the items of an RSS or Atom feed or
// refuses the text with one line, and the stories of every item's HTML are read under every shape; it
// never crashes, reads out of bounds, expands entities without bound or loops forever.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/failure.hpp"
#include "news/feed.hpp"
#include "news/feed_stories.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  auto feed = pressby::parse_feed(xml);
  if (!feed) {
    if (feed.error().description.find('\n') != std::string_view::npos) __builtin_trap();
    return 0;
  }
  for (const pressby::FeedItem& item : feed->items) {
    if (item.link.empty()) __builtin_trap();
    for (auto shape : {pressby::FeedStoryShape::StoryParagraphs, pressby::FeedStoryShape::HeadingLinks,
                       pressby::FeedStoryShape::ListItemLinks}) {
      try {
        (void)pressby::parse_feed_novelties(shape, item.body);
      } catch (const pressby::FatalError&) {
        // A page too complex to read is refused by a fatal stop.
      }
    }
  }
  return 0;
}
