// Containers read once: a story or an archive entry nested inside another of the same kind is part of
// the outer one, so a page that nests its containers lists each story once, and the published pages,
// which nest none, list exactly what they always did.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "news/issues.hpp"
#include "news/novelties.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using testing::read_test_data;

constexpr std::string_view kOrigin = "https://x.example";

// "title|link" of every entry, one a line.
template <class List>
std::string listed(const List& entries) {
  std::string out;
  for (const auto& e : entries) out += e.title + "|" + e.link + "\n";
  return out;
}

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(PublishedPages, ListWhatTheyListedBeforeContainersWereReadOnce) {
  enum class Kind { Archive, Issue };
  struct Case {
    std::string file;
    Lang lang;
    Kind kind;
    std::size_t count;
    std::uint64_t digest;  // of the listing above, as the program made it before the change
  };
  const std::vector<Case> cases = {
      {"site/rust/archive.html", Lang::Rust, Kind::Archive, 668, 0x513318139ff0946cu},
      {"layouts-2026/javascript-archive.html", Lang::Javascript, Kind::Archive, 3, 0x914aae7d205e76c5u},
      {"layouts-2026/go-archive.html", Lang::Go, Kind::Archive, 2, 0x39ef016e69729a67u},
      {"site/rust/issue-665.html", Lang::Rust, Kind::Issue, 146, 0xc81dbf43b00d09c1u},
      {"real/rust/issue-562.html", Lang::Rust, Kind::Issue, 205, 0xc54c82ad96f6c5a4u},
      {"site/javascript/issue-458.html", Lang::Javascript, Kind::Issue, 27, 0x07081a5b73bf07d9u},
      {"real/javascript/issue-456.html", Lang::Javascript, Kind::Issue, 25, 0xfbc4c17e717ad131u},
      {"layouts-2026/javascript-issue.html", Lang::Javascript, Kind::Issue, 3, 0xcf8729a5f3dfcf46u},
      {"site/go/issue-154.html", Lang::Go, Kind::Issue, 0, 0xcbf29ce484222325u},
  };
  for (const auto& c : cases) {
    const std::string page = read_test_data(c.file);
    std::string listing;
    std::size_t count = 0;
    if (c.kind == Kind::Archive) {
      IssueList list = parse_issues(c.lang, page, kOrigin);
      listing = listed(list.issues);
      count = list.issues.size();
    } else {
      NoveltyList list = parse_novelties(c.lang, page);
      listing = listed(list.novelties);
      count = list.novelties.size();
    }
    EXPECT_EQ(count, c.count) << c.file;
    EXPECT_EQ(fnv1a(listing), c.digest) << c.file << "\n" << listing;
  }
}

TEST(NestedContainers, AStoryInsideNestedContainersIsListedOnce) {
  struct Case {
    Lang lang;
    std::string page;
    std::string stories;
  };
  const std::vector<Case> cases = {
      // A container inside a container, three deep, then beside them one more.
      {Lang::Javascript,
       "<div class=mainlink><div class=mainlink><div class=mainlink><a href=/s>Deep</a></div></div>"
       "<a href=/t>Outer</a></div><p class=mainlink><a href=/u>Next</a></p>",
       "Deep|/s\nOuter|/t\nNext|/u\n"},
      {Lang::Go, repeated("<div class=mainlink>", 2000) + "<a href=/s>Two thousand deep</a>", "Two thousand deep|/s\n"},
      // A story inside a story is part of its text.
      {Lang::Php,
       "<div class=newsletter-stories><div class=newsletter-stories><span class=title href=/o>Outer "
       "<span class=title href=/i>inner</span></span></div></div>",
       "Outer inner|/o\n"},
      {Lang::Cpp, repeated("<div class=newsletter-stories>", 500) + "<a class=title href=/s>Once</a>", "Once|/s\n"},
      // Nested list items and spans hold their links once.
      {Lang::Rust,
       "<div class=post-content><div class=post-content><ul><li><a href=/a>an outer list item</a><ul>"
       "<li><a href=/b>an inner list item</a></ul></ul></div></div>",
       "an outer list item|/a\nan inner list item|/b\n"},
      {Lang::Python, repeated("<span>", 2000) + "<a href=/n>nested span item text</a>", "nested span item text|/n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(listed(parse_novelties(c.lang, c.page).novelties), c.stories) << c.page;
}

TEST(NestedContainers, TheOutermostArchiveEntryIsTheIssue) {
  struct Case {
    Lang lang;
    std::string page;
    std::string issues;
  };
  const std::string o(kOrigin);
  const std::vector<Case> cases = {
      // The issue-link layout's title is the entry's own text: the nested entry's text is not in it.
      {Lang::Go,
       R"(<div class="issue"><a href="/issues/1">outer</a>One<div class="issue"><a href="/issues/2">inner</a>Two</div>)"
       R"(</div><div class="issue"><a href="/issues/3">x</a>Three</div>)",
       "One|" + o + "/issues/1\nThree|" + o + "/issues/3\n"},
      // Cards nested a thousand deep are one card, titled by its own cells.
      {Lang::Javascript,
       repeated(R"(<div class="issue-card"><span class="issue-ref">#7</span>)"
                R"(<a class="issue-subject" href="/issues/7">Seven</a>)",
                1000),
       "#7 Seven|" + o + "/issues/7\n"},
      // A table inside a row's cell is part of that row.
      {Lang::Php,
       "<table><tr><th>head</th></tr><tr><td>Jan 1<table><tr><td>x</td><td><a href=/n/2>a-b-c</a></td></tr></table>"
       "</td><td><a href=/n/1>PHP-Weekly 1-more</a></td></tr></table>",
       "Weekly 1 - Jan 1|" + o + "/n/1\n"},
  };
  for (const auto& c : cases) {
    IssueList list = parse_issues(c.lang, c.page, kOrigin);
    EXPECT_EQ(listed(list.issues), c.issues) << c.page;
    if (!list.issues.empty()) {
      EXPECT_EQ(parse_latest_issue(c.lang, c.page, kOrigin).link, list.issues[0].link);
    }
  }
}

}  // namespace
}  // namespace pressby
