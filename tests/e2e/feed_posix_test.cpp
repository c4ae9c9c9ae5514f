// The newsletter's feed standing in for a changed page, seen from the command line: `list` prints what
// it always prints, and one line on standard error says where the issues or stories came from.

#include <gtest/gtest.h>

#include "site_fixture.hpp"

namespace pressby::testing {
namespace {

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(FeedFallback, ListReadsTheFeedWhenTheArchiveOrTheIssuePageHasChanged) {
  SiteFixture site;
  const std::string o = site.origin();
  const std::string feed = read_test_data("site/go/feed.xml");
  // An archive page of a shape pressby does not read; the feed's issues are the site's own.
  site.server().serve("/newarchive/issues", "<ol class=\"issue-list-v3\"><li>#300</li></ol>");
  site.server().serve("/newarchive/rss/", replaced(feed, "{{ORIGIN}}", o), "application/rss+xml");
  // An issue page of a shape pressby does not read (an older layout), whose feed item carries the issue.
  site.server().serve("/newissue/issues", "<div class=\"issue\"><a href=\"/issues/154\">#154</a></div>");
  site.server().serve("/newissue/issues/154", read_test_data("site/go/issue-154.html"));
  site.server().serve("/newissue/rss/",
                      replaced(replaced(feed, "{{ORIGIN}}/go/issues/154", o + "/newissue/issues/154"), "{{ORIGIN}}", o),
                      "application/rss+xml");
  struct Case {
    std::string site, out, err;
  };
  const std::vector<Case> cases = {
      {o + "/newarchive",
       "Go generics, one year on\n-> " + o + "/story/article\n\nProfiling a gopher's lunch\n-> " + o +
           "/story/gopher\n\n",
       "pressby: the archive page has changed; issues from the newsletter's feed\n"},
      {o + "/newissue",
       "Profiling a Gopher\xe2\x80\x99s Lunch\n-> " + o +
           "/go/link/5/rss\n\nA Hosted Database for Gophers (sponsored)\n-> " + o + "/go/link/6/rss\n\n",
       "pressby: the issue page has changed; stories from the newsletter's feed\n"},
  };
  for (const auto& c : cases) {
    auto result = run_pressby({"list", "go"}, site.env({{"NO_COLOR", "1"}, {"PRESSBY_SITE_GO", c.site}}));
    EXPECT_EQ(result.status, 0) << c.site << result.err;
    EXPECT_EQ(result.out, "\xe2\x88\x9a  Fetching Go news\n" + c.out) << c.site;
    EXPECT_EQ(result.err, c.err) << c.site;
  }
}

}  // namespace
}  // namespace pressby::testing
