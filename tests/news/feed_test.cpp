// The newsletters' feeds: RSS and Atom read into issues, the stories of an issue from the HTML its
// item carries, hostile feeds refused, and the feed standing in for a changed archive or issue page
// (and not standing in when it cannot help).

#include "news/feed.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "news/feed_fallback.hpp"
#include "news/feed_stories.hpp"
#include "news/issues.hpp"
#include "news/novelties.hpp"
#include "news/sources.hpp"
#include "support/http_server.hpp"

namespace pressby {
namespace {

// RSS 2.0 as JavaScript Weekly writes it: the issue in CDATA, a zero-width space after '#', items
// not in date order.
constexpr std::string_view kWeeklyRss = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>JavaScript Weekly</title>
<item><title>JavaScript Weekly #&#x200B;811: A   faster
  bundler &amp; a slower build</title><link> https://javascriptweekly.com/issues/811 </link>
<pubDate>Fri, 13 Nov 2026 00:00:00 +0000</pubDate><description><![CDATA[<p>older</p>]]></description></item>
<item><title>JavaScript Weekly #&#x200B;812</title><link>https://javascriptweekly.com/issues/812</link>
<pubDate>Fri, 20 Nov 2026 00:00:00 +0000</pubDate>
<description><![CDATA[<table><tr><td><p><span><a href="https://javascriptweekly.com/link/1/rss" title="example.org">Temporal &amp; You</a></span> &mdash; dates.</p></td></tr></table>]]></description></item>
</channel></rss>)";

// Atom as PyCoder's Weekly writes it: escaped HTML, links as attributes, an HTML title.
constexpr std::string_view kAtom = R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom"><title>PyCoder's Weekly</title>
<link href="https://pycoders.com/" rel="alternate"/>
<entry><title type="html">Issue #650 &amp;amp; more</title>
<link href="https://pycoders.com/feed" rel="self"/><link href="https://pycoders.com/issues/650"/>
<published>2026-12-09T12:00:00+00:00</published>
<summary>short</summary>
<content type="html">&lt;h3&gt;&lt;a href="https://pycoders.com/link/7/feed"&gt;Dunder names&lt;/a&gt;&lt;/h3&gt;</content></entry>
</feed>)";

TEST(FeedReading, EachFormatGivesItsIssuesNewestFirst) {
  struct Case {
    std::string_view what, xml;
    std::vector<FeedItem> items;  // body: a piece it contains
  };
  const std::vector<Case> cases = {
      {"RSS 2.0",
       kWeeklyRss,
       {{"JavaScript Weekly #812", "https://javascriptweekly.com/issues/812", "2026-11-20", "title=\"example.org\""},
        {"JavaScript Weekly #811: A faster bundler & a slower build", "https://javascriptweekly.com/issues/811",
         "2026-11-13", "<p>older</p>"}}},
      {"Atom",
       kAtom,
       {{"Issue #650 & more", "https://pycoders.com/issues/650", "2026-12-09",
         "<h3><a href=\"https://pycoders.com/link/7/feed\">"}}},
      {"RSS 1.0",
       R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/"
           xmlns:content="http://purl.org/rss/1.0/modules/content/" xmlns:dc="http://purl.org/dc/elements/1.1/">
         <item><title>One</title><link>http://x.test/1</link><dc:date>2026-01-02</dc:date>
         <description>plain</description><content:encoded>&lt;li&gt;full&lt;/li&gt;</content:encoded></item>
         </rdf:RDF>)",
       {{"One", "http://x.test/1", "2026-01-02", "<li>full</li>"}}},
      {"an item without a date keeps the feed's order",
       R"(<rss><channel><item><title>B</title><link>http://x.test/b</link></item>
          <item><title>A</title><link>http://x.test/a</link><pubDate>2 Jan 2026 00:00 GMT</pubDate></item></channel></rss>)",
       {{"B", "http://x.test/b", "", ""}, {"A", "http://x.test/a", "2026-01-02", ""}}},
  };
  for (const Case& c : cases) {
    auto feed = parse_feed(c.xml);
    ASSERT_TRUE(feed) << c.what << ": " << feed.error().description;
    ASSERT_EQ(feed->items.size(), c.items.size()) << c.what;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(feed->items[i].title, c.items[i].title) << c.what;
      EXPECT_EQ(feed->items[i].link, c.items[i].link) << c.what;
      EXPECT_EQ(feed->items[i].date, c.items[i].date) << c.what;
      EXPECT_NE(feed->items[i].body.find(c.items[i].body), std::string::npos) << c.what << ": " << feed->items[i].body;
    }
  }
}

std::string many_items(std::size_t count) {
  std::string xml = "<rss><channel>";
  for (std::size_t i = 0; i < count; ++i) xml += "<item><link>http://x.test/</link></item>";
  return xml + "</channel></rss>";
}

TEST(FeedReading, AHostileFeedIsRefusedWithOneLine) {
  const std::string bomb = R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "aaaaaaaaaa">
    <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>
    <rss><channel><item><title>&c;</title><link>http://x.test/</link></item></channel></rss>)";
  const std::string external = R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY e SYSTEM "file:///etc/passwd">]>
    <rss><channel><item><title>&e;</title><link>http://x.test/</link></item></channel></rss>)";
  std::string nested = "<rss><channel>";
  for (int i = 0; i < 40; ++i) nested += "<x>";
  for (int i = 0; i < 40; ++i) nested += "</x>";
  nested += "</channel></rss>";
  struct Case {
    std::string what, xml, why;
    FeedLimits limits;
  };
  const std::vector<Case> cases = {
      {"entity bomb", bomb, "it declares entities", {}},
      {"external entity", external, "it declares entities", {}},
      {"deep", nested, "it nests elements deeper than 32", {}},
      {"a billion items", many_items(1'001), "it holds more than 1000 items", {}},
      {"huge", many_items(10), "it is larger than 100 bytes", {.bytes = 100}},
      {"an item without a link",
       "<rss><channel><item><title>x</title></item></channel></rss>",
       "an item has no link",
       {}},
      {"a link to another scheme",
       "<rss><channel><item><link>javascript:alert(1)\n</link></item></channel></rss>",
       "an item links to javascript:alert(1)",
       {}},
      {"no feed at all", "<html><body><p>Checking your browser</p></body></html>", "it is neither RSS nor Atom", {}},
      {"not XML", "<rss><channel></rss>", "it is not well-formed XML (line 1: mismatched tag)", {}},
      {"an undeclared entity",
       "<rss><title>&nbsp;</title></rss>",
       "it is not well-formed XML (line 1: undefined entity)",
       {}},
  };
  for (const Case& c : cases) {
    auto feed = parse_feed(c.xml, c.limits);
    ASSERT_FALSE(feed) << c.what;
    EXPECT_EQ(feed.error().description, "the feed is refused: " + c.why) << c.what;
  }
}

TEST(FeedReading, DatesReadAsDays) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"Tue, 18 Aug 2026 10:00:00 +0000", "2026-08-18"},
      {"3 Feb 2025 00:00 GMT", "2025-02-03"},
      {" 2026-08-18T10:00:00Z ", "2026-08-18"},
      {"2026-08-18", "2026-08-18"},
      {"yesterday", ""},
      {"Tue, 18 Foo 2026", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(feed_date(in), out) << in;
}

TEST(FeedStories, EachShapeGivesTheIssuesStoriesWithSponsorsMarked) {
  struct Case {
    std::string_view what;
    FeedStoryShape shape;
    std::string_view html;
    std::vector<Novelty> stories;
  };
  const std::vector<Case> cases = {
      {"story paragraphs",
       FeedStoryShape::StoryParagraphs,
       R"(<table><tr><td><p><span><a href="https://w.test/link/1/rss" title="a.test">First &amp; best</a></span> text
          <a href="https://w.test/other">second link</a></p><p>Author</p></td></tr></table>
          <table><tr><td><p><span><a href="https://w.test/link/2/rss" title="b.test">Paid</a></span></p>
          <p>Company <span>sponsor</span></p></td></tr></table>
          <p>prose with <a href="https://w.test/link/3/rss">a link</a></p>
          <p><span>no link</span></p>
          <p><span><a href="https://w.test/link/4/rss">  Last  </a></span> <span>not a label: sponsors love it</span></p>)",
       {{"First & best", "https://w.test/link/1/rss"},
        {"Paid (sponsored)", "https://w.test/link/2/rss"},
        {"Last", "https://w.test/link/4/rss"}}},
      {"headings",
       FeedStoryShape::HeadingLinks,
       R"(<h3><a href="https://p.test/link/7/feed">Dunder names</a></h3><p>about</p>
          <h3><a href="https://p.test/link/8/feed">Hosted CI</a></h3><p>saves time <span>[ Sponsor ]</span></p>
          <h3>no link</h3><h2><a href="https://p.test/x">a section</a></h2>)",
       {{"Dunder names", "https://p.test/link/7/feed"}, {"Hosted CI (sponsored)", "https://p.test/link/8/feed"}}},
      {"list items",
       FeedStoryShape::ListItemLinks,
       R"(<ul><li><a href="https://r.test/a">A long enough title</a> and <a href="https://r.test/b">B long enough, too</a></li>
          <li><a href="https://r.test/a">The same link again</a></li><li><a href="https://r.test/c">short</a></li></ul>)",
       {{"A long enough title", "https://r.test/a"}, {"B long enough, too", "https://r.test/b"}}},
      {"no shape", FeedStoryShape::None, "<h3><a href=\"https://x.test/\">Something</a></h3>", {}},
  };
  for (const Case& c : cases) {
    NoveltyList list = parse_feed_novelties(c.shape, c.html);
    ASSERT_EQ(list.novelties.size(), c.stories.size()) << c.what;
    for (std::size_t i = 0; i < c.stories.size(); ++i) {
      EXPECT_EQ(list.novelties[i].title, c.stories[i].title) << c.what;
      EXPECT_EQ(list.novelties[i].link, c.stories[i].link) << c.what;
    }
  }
}

struct Stop {
  std::string message, hint;
};

Stop stop_of(const std::function<void()>& step) {
  try {
    step();
  } catch (const FatalError& error) {
    return Stop{error.message(), error.hint()};
  }
  return Stop{"(no stop)", ""};
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A JavaScript Weekly site under /<name>: an archive page and an issue page whose shapes pressby's
// rules no longer read, and the feed given (none: no feed at all).
class FeedFallback : public ::testing::Test {
 protected:
  void site(const std::string& name, std::optional<std::string> feed) {
    server_.serve("/" + name + "/issues", "<div class=\"issues-v3\"><a href=\"/issues/812\">#812</a></div>");
    for (const char* slash : {"", "/"}) {
      server_.serve("/" + name + "/issues/812" + slash,
                    "<p class=\"story-v3\"><a href=\"https://x.test/\">A story</a></p>");
    }
    if (feed) {
      replace_all(*feed, "https://javascriptweekly.com", server_.url("/" + name));
      server_.serve("/" + name + "/rss/", *feed, "application/rss+xml");
    }
  }
  Context context(const std::string& name) const {
    return Context::from_env(Env{{"PRESSBY_SITE_JAVASCRIPT", server_.url("/" + name)}}, false);
  }
  std::string url(const std::string& path) const { return server_.url(path); }

  testing::HttpServer server_;
};

TEST_F(FeedFallback, AChangedArchiveGivesTheFeedsIssuesWithANotice) {
  site("js", std::string(kWeeklyRss));
  Notices notices;
  const Issue latest = fetch_latest_issue(Lang::Javascript, context("js"), &notices);
  EXPECT_EQ(latest.title, "JavaScript Weekly #812 - 2026-11-20");
  EXPECT_EQ(latest.link, url("/js/issues/812"));
  EXPECT_EQ(notices, Notices{std::string(kIssuesFromFeedNotice)});

  notices.clear();
  const IssueList all = fetch_issues(Lang::Javascript, context("js"), &notices);
  ASSERT_EQ(all.issues.size(), 2u);
  EXPECT_EQ(all.issues[1].link, url("/js/issues/811"));
  EXPECT_EQ(notices, Notices{std::string(kFewIssuesFromFeedNotice)});
}

TEST_F(FeedFallback, AChangedIssuePageGivesTheStoriesOfItsFeedItem) {
  site("js", std::string(kWeeklyRss));
  Notices notices;
  // The feed's link has no trailing "/" and the page's has one: the same issue.
  auto stories = fetch_novelties(Lang::Javascript, url("/js/issues/812/"), context("js"), &notices);
  ASSERT_TRUE(stories);
  ASSERT_EQ(stories->novelties.size(), 1u);
  EXPECT_EQ(stories->novelties[0].title, "Temporal & You");
  EXPECT_EQ(stories->novelties[0].link, url("/js/link/1/rss"));
  EXPECT_EQ(notices, Notices{std::string(kStoriesFromFeedNotice)});
}

TEST_F(FeedFallback, AFeedThatCannotHelpLeavesTheStopAndItsHint) {
  const std::string without_812 = R"(<rss><channel><item><title>Other</title>
    <link>https://javascriptweekly.com/issues/700</link><description>&lt;p&gt;x&lt;/p&gt;</description></item></channel></rss>)";
  const std::string without_body = R"(<rss><channel><item><title>812</title>
    <link>https://javascriptweekly.com/issues/812</link></item></channel></rss>)";
  const std::string empty = "<rss><channel></channel></rss>";
  struct Case {
    std::string name;
    std::optional<std::string> feed;
    std::string refusal;  // what the hint says of the feed, after the page's hint
  };
  const std::vector<Case> cases = {
      {"nofeed", std::nullopt, ""},
      {"nobody", without_body, ""},
      {"noitem", without_812, ""},
      {"emptyfeed", empty, ""},
      {"hostile", many_items(1'001), "; its feed cannot stand in: the feed is refused: it holds more than 1000 items"},
  };
  for (const Case& c : cases) {
    site(c.name, c.feed);
    Notices notices;
    const std::string issue = url("/" + c.name + "/issues/812");
    Stop stop = stop_of([&] { (void)fetch_novelties(Lang::Javascript, issue, context(c.name), &notices); });
    EXPECT_EQ(stop.message, kNoStoryMessage) << c.name;
    EXPECT_EQ(stop.hint, changed_layout_hint(issue) + c.refusal) << c.name;
    if (c.name != "noitem" && c.name != "nobody") {
      const std::string archive = url("/" + c.name + "/issues");
      stop = stop_of([&] { (void)fetch_latest_issue(Lang::Javascript, context(c.name), &notices); });
      EXPECT_EQ(stop.message, "Failed to get first issue") << c.name;
      EXPECT_EQ(stop.hint, changed_layout_hint(archive) + c.refusal) << c.name;
      // The whole list stays what an archive without entries always gave: nothing, and no stop.
      EXPECT_TRUE(fetch_issues(Lang::Javascript, context(c.name), &notices).issues.empty()) << c.name;
    }
    EXPECT_TRUE(notices.empty()) << c.name;
  }
}

TEST(FeedAddresses, EachNewsletterHasItsFeedUnderItsOrigin) {
  const std::vector<std::pair<Lang, std::string_view>> cases = {
      {Lang::Javascript, "https://o.test/rss/"},     {Lang::Go, "https://o.test/rss/"},
      {Lang::Python, "https://o.test/feed"},         {Lang::Rust, "https://o.test/rss.xml"},
      {Lang::Php, "https://o.test/newsletter/feed"}, {Lang::Cpp, "https://o.test/newsletter/feed"},
  };
  for (const auto& [lang, address] : cases) EXPECT_EQ(feed_address(source_of(lang), "https://o.test"), address);
}

}  // namespace
}  // namespace pressby
