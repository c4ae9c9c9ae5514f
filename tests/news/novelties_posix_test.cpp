#include "news/novelties.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/bounded_child.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using testing::read_test_data;

std::string stop_message(const std::function<void()>& step) {
  try {
    step();
  } catch (const FatalError& error) {
    return error.message();
  }
  return "";
}

// "title|link" of every story, one a line, so a mismatch shows the whole list.
std::string listed(const NoveltyList& list) {
  std::string out;
  for (const auto& n : list.novelties) out += n.title + "|" + n.link + "\n";
  return out;
}

TEST(IssuePages, EveryNewsletterListsTheStoriesItsRulesKeep) {
  struct Case {
    Lang lang;
    std::string file;
    std::string stories;
  };
  const std::vector<Case> cases = {
      {Lang::Javascript, "site/javascript/issue-459.html",
       "A tour of the event loop|{{ORIGIN}}/story/article\n"
       "Watch: modules in ten minutes|{{ORIGIN}}/story/video\n"
       "A picture story|{{ORIGIN}}/story/empty\n"
       "This story has gone away|{{ORIGIN}}/story/missing\n"
       "A relative link|/story/relative\n"
       "Same story, \"second\" title|{{ORIGIN}}/story/article\n"
       "Debounce or throttle? A field guide with code|{{ORIGIN}}/story/debounce\n"},
      {Lang::Go, "site/go/issue-300.html",
       "Go generics, one year on|{{ORIGIN}}/story/article\n"
       "Profiling a gopher's lunch|{{ORIGIN}}/story/gopher\n"},
      // The repeated link and the short title are dropped.
      {Lang::Python, "site/python/issue-650.html",
       "Understanding __init__ and snake_case names|{{ORIGIN}}/story/article\n"
       "Faster DataFrames with fewer copies|{{ORIGIN}}/story/pandas\n"},
      {Lang::Php, "site/php/issue-420.html",
       "PHP release notes, explained|{{ORIGIN}}/story/article\n"
       "Benchmarks that do not lie|{{ORIGIN}}/story/gopher\n"},
      {Lang::Cpp, "site/cpp/issue-420.html",
       "CPP release notes, explained|{{ORIGIN}}/story/article\n"
       "Benchmarks that do not lie|{{ORIGIN}}/story/gopher\n"},
      // An older Golang Weekly layout without ".mainlink": nothing recognisable, no stop.
      {Lang::Go, "site/go/issue-154.html", ""},
  };
  for (const auto& c : cases) {
    NoveltyList list = parse_novelties(c.lang, read_test_data(c.file));
    EXPECT_EQ(listed(list), c.stories) << c.file;
  }
}

TEST(IssuePages, PublishedRustAndJavaScriptIssuesGiveTheirStories) {
  NoveltyList rust = parse_novelties(Lang::Rust, read_test_data("site/rust/issue-665.html"));
  ASSERT_EQ(rust.novelties.size(), 146u);
  EXPECT_EQ(rust.novelties.front().title, "Experiment in reducing target directory size on nightly");
  EXPECT_EQ(rust.novelties.back().link, "https://luma.com/d0rndgyv");

  // A typo in a published link is kept as it is.
  NoveltyList typo = parse_novelties(Lang::Rust, read_test_data("real/rust/issue-562.html"));
  bool found = false;
  for (const auto& n : typo.novelties) found = found || n.link.starts_with("hhttps://www.meetup.com/boulder-elixir");
  EXPECT_TRUE(found);

  NoveltyList js = parse_novelties(Lang::Javascript, read_test_data("site/javascript/issue-458.html"));
  ASSERT_EQ(js.novelties.size(), 27u);
  EXPECT_EQ(js.novelties.front().title, "roughViz.js: Create Hand-Drawn Styled Charts in the Browser");
  EXPECT_EQ(js.novelties.front().link, "https://javascriptweekly.com/link/78418/web");
}

TEST(IssuePages, APublishedLinkWithoutHrefStopsTheRustExtraction) {
  // "add FromIterator<A> to ..." inside a link makes the parser open an "a" element of its own.
  EXPECT_EQ(stop_message([] { parse_novelties(Lang::Rust, read_test_data("real/rust/issue-260.html")); }),
            "Failed to get href rs news");
}

TEST(KeepRules, DecideWhichItemsBecomeStories) {
  struct Case {
    Lang lang;
    std::string page;
    std::string stories;
  };
  const std::vector<Case> cases = {
      // Long text: 14 bytes are too short, 15 pass; five three-byte characters are 15 bytes.
      {Lang::Rust,
       "<div class=post-content><ul><li><a href=/1>fourteen bytes</a><li><a href=/2>fifteen bytes!!</a>"
       "<li><a href=/3>\u20ac\u20ac\u20ac\u20ac</a><li><a href=/4>\u20ac\u20ac\u20ac\u20ac\u20ac</a></ul></div>",
       "fifteen bytes!!|/2\n\u20ac\u20ac\u20ac\u20ac\u20ac|/4\n"},
      // New link: a later link that a kept one contains is skipped; a longer one is not.
      {Lang::Python,
       "<span><a href=/story/a-b>a long enough title</a></span><span><a href=/story/a>a long enough title</a></span>"
       "<span><a href=/story/a-b-c>a long enough title</a></span>",
       "a long enough title|/story/a-b\na long enough title|/story/a-b-c\n"},
      // The comparison is case-sensitive.
      {Lang::Python, "<span><a href=/Story/A>a long enough title</a></span><span><a href=/story/a>another long one</a>",
       "a long enough title|/Story/A\nanother long one|/story/a\n"},
      // An empty href is kept only while nothing is kept yet.
      {Lang::Python, "<span><a href=''>a long enough title</a></span><span><a href=''>another long one</a></span>",
       "a long enough title|\n"},
      {Lang::Python, "<span><a href=/x>a long enough title</a></span><span><a href=''>another long one</a></span>",
       "a long enough title|/x\n"},
      // Nested "li" (or "span") meet the same link twice; the second is not new.
      {Lang::Rust, "<div class=post-content><ul><li><ul><li><a href=/n>nested list item text</a></ul></ul></div>",
       "nested list item text|/n\n"},
      {Lang::Python, "<span><span><a href=/n>nested span item text</a></span></span>", "nested span item text|/n\n"},
      // Any text: repeats stay; a container inside another is part of it.
      {Lang::Go, "<p class=mainlink><a href=/s>One</a></p><p class=mainlink><a href=/s>Two</a></p>",
       "One|/s\nTwo|/s\n"},
      {Lang::Javascript, "<div class=mainlink><div class=mainlink><a href=/s>Both</a></div></div>", "Both|/s\n"},
      // An image only or white space only converts to nothing and is skipped; a no-break space is text.
      {Lang::Php,
       "<div class=newsletter-stories><a class=title href=/i><img src=x.png></a><a class=title href=/w>  </a>"
       "<a class=title href=/n>&nbsp;</a></div>",
       "|/n\n"},
      // Titles are trimmed of white space, keep converted line breaks and keep relative links unchanged.
      {Lang::Cpp, "<div class=newsletter-stories><a class=title href=/story/1>  Line one<br>line two&#x2003;</a></div>",
       "Line one\r\nline two|/story/1\n"},
      // The container itself is never an item.
      {Lang::Go, "<a class=mainlink href=/self>Self</a>", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(listed(parse_novelties(c.lang, c.page)), c.stories) << c.page;
}

TEST(KeepRules, ContainersComeInTheOrderTheParserMadeThem) {
  // The stray container after the cell is moved in front of the table by the parser.
  std::string page =
      "<table><tr><td><p class=mainlink><a href=/1>First</a></p></td></tr>"
      "<div class=mainlink><a href=/2>Second</a></div></table>";
  EXPECT_EQ(listed(parse_novelties(Lang::Go, page)), "First|/1\nSecond|/2\n");
}

TEST(KeepRules, AnItemWithoutHrefStopsWithTheNewslettersMessage) {
  struct Case {
    Lang lang;
    std::string page;
    std::string message;
  };
  const std::vector<Case> cases = {
      {Lang::Javascript, "<p class=mainlink><a>no href</a></p>", "Failed to get href rs news"},
      {Lang::Go, "<p class=mainlink><a><img src=x></a></p>", "Failed to get href rs news"},
      {Lang::Rust, "<div class=post-content><li><a name=x>short</a></li></div>", "Failed to get href rs news"},
      {Lang::Python, "<span><a>text</a></span>", "Error getting url"},
      {Lang::Php, "<div class=newsletter-stories><h3 class=title>Not a link</h3></div>", "Failed to get href rs news"},
      {Lang::Cpp, "<div class=newsletter-stories><span class=title></span></div>", "Failed to get href rs news"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stop_message([&] { parse_novelties(c.lang, c.page); }), c.message) << c.page;
  }
}

// A 9.8 MB issue of 4,700 random 2,000-byte links, all new, plus a few repeats and parts of earlier
// links: the new-link rule stays linear in the page (well under half a GiB, well under a minute).
TEST(KeepRules, TheNewLinkRuleStaysLinearOnLongRandomLinks) {
  std::mt19937 random(5);
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./~";
  std::vector<std::string> links;
  std::string page = "<html><body>";
  auto story = [&page](const std::string& link) {
    page += "<p><span><a href=\"" + link + "\">A story about fast and safe code</a></span></p>\n";
  };
  for (int n = 0; n < 4700; ++n) {
    std::string link = "https://";
    while (link.size() < 2000) link += alphabet[random() % alphabet.size()];
    links.push_back(link);
    story(link);
  }
  story(links[0]);                       // a repeat
  story(links[1].substr(0, 1000));       // a part of an earlier link
  story(links[2].substr(500, 20));       // a short part
  story("https://example.org/story/1");  // new
  std::string outcome = testing::run_bounded(
      [&] {
        NoveltyList list = parse_novelties(Lang::Python, page);
        if (list.novelties.size() != 4701 || list.novelties.back().link != "https://example.org/story/1") {
          fatal("wrong stories: " + std::to_string(list.novelties.size()));
        }
      },
      std::size_t{512} << 20);
  EXPECT_EQ(outcome, "ok");
}

}  // namespace
}  // namespace pressby
