/*
 * Checks that is_youtube_address ignores case in the host alone and accepts the lower-case word
 * anywhere in the address.
 */
#include <gtest/gtest.h>

#include "cli/story.hpp"

namespace pressby {
namespace {

TEST(YoutubeRule, MatchesTheFinalAddressWithTheHostInLowerCase) {
  struct Case {
    std::string_view url;
    bool youtube;
  };
  // In the path, "YouTube" does not match but "youtube" does; youtu.be lacks the unbroken word.
  const Case cases[] = {
      {"https://www.youtube.com/watch?v=1", true}, {"https://www.YouTube.com/watch?v=1", true},
      {"https://example.org/YouTube/talk", false}, {"https://example.org/youtube/talk", true},
      {"https://example.org/?from=youtube", true}, {"https://youtu.be/abc", false},
      {"http://127.0.0.1:8080/story/1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_youtube_address(c.url), c.youtube) << c.url;
}

}  // namespace
}  // namespace pressby
