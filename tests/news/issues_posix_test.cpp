#include "news/issues.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/scoped.hpp"

namespace pressby {
namespace {

using testing::read_test_data;

constexpr std::string_view kOrigin = "https://site.test";

// The message of the fatal stop that `step` ends with, or "" when it returns.
std::string stop_message(const std::function<void()>& step) {
  try {
    step();
  } catch (const FatalError& error) {
    return error.message();
  }
  return "";
}

std::string removal_message(std::size_t index, std::size_t length) {
  return stop_message([&] { fatal_removal_out_of_range(index, length); });
}

std::string missing_value_message() {
  return stop_message([] { fatal_missing_value(); });
}

// `list`, read from `page`, holds exactly `issues` (titles and links), and the newest
// issue is the first of them.
void expect_issues(Lang lang, const std::string& page, const IssueList& list, const std::vector<Issue>& issues,
                   const std::string& file) {
  ASSERT_EQ(list.issues.size(), issues.size()) << file;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    EXPECT_EQ(list.issues[i].title, issues[i].title) << file << " #" << i;
    EXPECT_EQ(list.issues[i].link, issues[i].link) << file << " #" << i;
  }
  Issue latest = parse_latest_issue(lang, page, kOrigin);
  EXPECT_EQ(latest.title, issues.front().title) << file;
  EXPECT_EQ(latest.link, issues.front().link) << file;
}

TEST(ArchivePages, EveryNewsletterListsItsEntriesInPageOrder) {
  struct Case {
    Lang lang;
    std::string file;
    std::vector<Issue> issues;
  };
  const std::string o(kOrigin);
  const std::vector<Case> cases = {
      {Lang::Javascript,
       "site/javascript/issues.html",
       {{" — October 18, 2019 (offline copy)", o + "/issues/459"},
        {" — October 11, 2019", o + "/issues/458"},
        {" — September 27, 2019", o + "/issues/456"}}},
      {Lang::Go,
       "site/go/issues.html",
       {{" — December 10, 2026", o + "/issues/300"}, {" — March 2017", o + "/issues/154"}}},
      {Lang::Python,
       "site/python/issues.html",
       {{"Issue #650 (Dec. 9, 2026)", o + "/issues/650"}, {"Issue #649 (Dec. 2, 2026)", o + "/issues/649"}}},
      {Lang::Php,
       "site/php/archive.html",
       {{" Issue 420  - Dec 11, 2026", o + "/newsletter/420"}, {" Issue 419  - Dec 04, 2026", o + "/newsletter/419"}}},
      {Lang::Cpp,
       "site/cpp/archive.html",
       {{" Issue 420  - Dec 11, 2026", o + "/newsletter/420"}, {" Issue 419  - Dec 04, 2026", o + "/newsletter/419"}}},
  };
  for (const auto& c : cases) {
    std::string page = read_test_data(c.file);
    IssueList list = parse_issues(c.lang, page, kOrigin);
    expect_issues(c.lang, page, list, c.issues, c.file);
  }
}

TEST(RustArchive, ReadsThePublishedArchiveNewestFirst) {
  std::string page = read_test_data("site/rust/archive.html");
  IssueList list = parse_issues(Lang::Rust, page, kOrigin);
  ASSERT_EQ(list.issues.size(), 668u);
  EXPECT_EQ(list.issues.front().title, "This Week in Rust 665 - 19 AUG 2026");
  // The href is kept exactly: the origin plays no part in this layout.
  EXPECT_EQ(list.issues.front().link, "https://this-week-in-rust.org/blog/2026/08/19/this-week-in-rust-665/");
  Issue latest = parse_latest_issue(Lang::Rust, page, kOrigin);
  EXPECT_EQ(latest.title, list.issues.front().title);
  EXPECT_EQ(latest.link, list.issues.front().link);
}

TEST(ArchivePages, LayoutDetailsComposeTitlesAndLinks) {
  struct Case {
    Lang lang;
    std::string page;
    std::string title, link;
  };
  const std::string o(kOrigin);
  const std::vector<Case> cases = {
      // The last piece of the href after the archive address.
      {Lang::Go, R"(<div class="issue"><a href="https://golangweekly.com/issues/640">x</a>t</div>)", "t",
       o + "/issues/640"},
      {Lang::Go, R"(<div class="issue"><a href="issues/">x</a></div>)", "", o + "/issues/"},
      {Lang::Javascript, R"(<div class="issue"><a href="640">x</a></div>)", "", o + "/issues/640"},
      // The entry's own text only, blanks and line breaks kept.
      {Lang::Javascript, "<div class=\"issue\"> <a href=\"/issues/1\">#1</a>\n two <b>bold</b> </div>", " \n two  ",
       o + "/issues/1"},
      {Lang::Python, R"(<p class="my-1"><a href="/issues/7/">Issue <b>#7</b> now</a></p>)", "Issue  now",
       o + "/issues/"},
      // Between the first and second "-", blanks kept; a full address is still appended to the origin.
      {Lang::Php,
       "<table><tr><th>h</th></tr><tr><td>Cell</td><td><a href=\"https://php.libhunt.com/n/1\">A - B - C</a></td>"
       "</tr></table>",
       " B  - Cell", o + "https://php.libhunt.com/n/1"},
      {Lang::Cpp, "<table><tr><td></td></tr><tr><td> d </td><td><a href=\"/n/2\">Issue-2</a></td></tr></table>",
       "2 -  d ", o + "/n/2"},
      // A relative link stays relative.
      {Lang::Rust,
       R"(<div class="post-title"><span class="time-prefix"><time>1 JAN</time></span>)"
       R"(<div class="text-right"><a href="/blog/1/">Name</a></div></div>)",
       "Name - 1 JAN", "/blog/1/"},
  };
  for (const auto& c : cases) {
    Issue issue = parse_latest_issue(c.lang, c.page, kOrigin);
    EXPECT_EQ(issue.title, c.title) << c.page;
    EXPECT_EQ(issue.link, c.link) << c.page;
  }
}

TEST(ArchivePages, PagesWithoutEntriesGiveEmptyListsAndNoNewestIssue) {
  struct Case {
    Lang lang;
    std::string page;
    std::string latest_message;
  };
  const std::vector<Case> cases = {
      {Lang::Javascript, "<p>nothing</p>", "Failed to get first issue"},
      {Lang::Rust, "<p>nothing</p>", "Failed to get first issue"},
      {Lang::Go, "<p>nothing</p>", "Fail to get first issue"},
      {Lang::Python, "<p>nothing</p>", "Failed to get first issue"},
      {Lang::Php, "<table><tr><th>only a header</th></tr></table>", "Failed get first issue"},
      {Lang::Cpp, "<table><tr><th>only a header</th></tr></table>", "Failed get first issue"},
  };
  for (const auto& c : cases) {
    IssueList list = parse_issues(c.lang, c.page, kOrigin);
    EXPECT_TRUE(list.issues.empty()) << c.page;
    EXPECT_EQ(stop_message([&] { parse_latest_issue(c.lang, c.page, kOrigin); }), c.latest_message);
  }
  for (Lang lang : {Lang::Php, Lang::Cpp}) {
    EXPECT_EQ(stop_message([&] { parse_issues(lang, "<p>no rows</p>", kOrigin); }), removal_message(0, 0));
    EXPECT_EQ(stop_message([&] { parse_latest_issue(lang, "<p>no rows</p>", kOrigin); }), removal_message(0, 0));
  }
}

TEST(ArchivePages, AFaultyEntryStopsWithTheMessageOfItsFirstMissingPart) {
  struct Case {
    Lang lang;
    std::string entry;
    std::string message;
  };
  const std::string header = "<tr><th>h</th></tr>";
  const std::vector<Case> cases = {
      {Lang::Go, R"(<div class="issue">no link</div>)", "failed to get first element url"},
      {Lang::Javascript, R"(<div class="issue"><span>no href</span></div>)", "failed to get attr href element url"},
      {Lang::Python, R"(<p class="my-1">no child</p>)", "Failed to get first children title rust "},
      {Lang::Python, R"(<p class="my-1"><span>x</span></p>)", "Failed to get attr link rust issue"},
      {Lang::Rust, R"(<div class="post-title"><div class="text-right"><a href="/x">n</a></div></div>)",
       "failed to get first element"},
      {Lang::Rust, R"(<div class="post-title"><span class="time-prefix">1 JAN</span></div>)",
       "failed to get first element children date issues rs"},
      {Lang::Rust, R"(<div class="post-title"><span class="time-prefix"><time>1 JAN</time></span></div>)",
       "Failed to get first element"},
      {Lang::Rust,
       R"(<div class="post-title"><span class="time-prefix"><time>d</time></span><p class="text-right">n</p></div>)",
       "Failed to get first element children title issues rs"},
      {Lang::Rust,
       R"(<div class="post-title"><span class="time-prefix"><time>d</time></span><p class="text-right"><b>n</b></p>)"
       R"(</div>)",
       "Failed to get attr element"},
      {Lang::Php, header + "<tr><td>only one cell</td></tr>", missing_value_message()},
      {Lang::Php, header + "<tr><td>c</td><td>no link element</td></tr>", missing_value_message()},
      {Lang::Cpp, header + "<tr><td>c</td><td><span>A - B</span></td></tr>", "Failed to get"},
      {Lang::Cpp, header + "<tr><td>c</td><td><a href=\"/n/1\">no dash</a></td></tr>", "Failed to get"},
  };
  for (const auto& c : cases) {
    std::string page = c.lang == Lang::Php || c.lang == Lang::Cpp ? "<table>" + c.entry + "</table>" : c.entry;
    EXPECT_EQ(stop_message([&] { parse_issues(c.lang, page, kOrigin); }), c.message) << c.entry;
    EXPECT_EQ(stop_message([&] { parse_latest_issue(c.lang, page, kOrigin); }), c.message) << c.entry;
  }
}

TEST(ArchivePages, OnlyTheNewestEntryMustBeWellFormedForTheNewestIssue) {
  std::string page = R"(<div class="issue"><a href="/issues/2">#2</a> new</div><div class="issue">broken</div>)";
  EXPECT_EQ(parse_latest_issue(Lang::Go, page, kOrigin).link, std::string(kOrigin) + "/issues/2");
  EXPECT_EQ(stop_message([&] { parse_issues(Lang::Go, page, kOrigin); }), "failed to get first element url");
}

// The archive shapes of JavaScript Weekly and Golang Weekly: entries linking to issues (until 2026) and
// issue cards (since 2026), each read by its own layout.
TEST(ArchiveLayouts, BothShapesOfTheWeekliesGiveTheirIssues) {
  struct Case {
    Lang lang;
    std::string file;
    std::string layout;
    std::vector<Issue> issues;
  };
  const std::string o(kOrigin);
  const std::vector<Case> cases = {
      {Lang::Javascript,
       "site/javascript/issues.html",
       "issue-link",
       {{" — October 18, 2019 (offline copy)", o + "/issues/459"},
        {" — October 11, 2019", o + "/issues/458"},
        {" — September 27, 2019", o + "/issues/456"}}},
      {Lang::Javascript,
       "layouts-2026/javascript-archive.html",
       "issue-card",
       {{"#812 Temporal lands in every engine (2026-11-20)", o + "/issues/812"},
        {"#811 A faster bundler & a slower build (2026-11-13)", o + "/issues/811"},
        {"#810 Node.js 26 goes LTS (2026-11-06)", o + "/issues/810"}}},
      {Lang::Go,
       "site/go/issues.html",
       "issue-link",
       {{" — December 10, 2026", o + "/issues/300"}, {" — March 2017", o + "/issues/154"}}},
      // The advertisement card between the two issues has no link and is passed over.
      {Lang::Go,
       "layouts-2026/go-archive.html",
       "issue-card",
       {{"#580 Iterators, one year on (2026-11-18)", o + "/issues/580"},
        {"#579 Profiling with PGO in production (2026-11-11)", o + "/issues/579"}}},
      // An advertisement first: the newest issue is the first card with a link.
      {Lang::Go,
       "site/go/issue-cards.html",
       "issue-card",
       {{"#300 Go generics, one year on (2026-12-10)", o + "/issues/300"},
        {"#154 An older layout (2017-03)", o + "/issues/154"}}},
  };
  for (const auto& c : cases) {
    std::string page = read_test_data(c.file);
    IssueList list = parse_issues(c.lang, page, kOrigin);
    EXPECT_EQ(list.layout, c.layout) << c.file;
    expect_issues(c.lang, page, list, c.issues, c.file);
  }
}

TEST(ArchiveLayouts, AnArchiveWithBothShapesIsReadByTheOlderLayout) {
  const std::string page =
      R"(<div class="issue-card"><span class="issue-ref">#2</span><a href="/issues/2">card</a></div>)"
      R"(<div class="issue"><a href="/issues/1">#1</a> entry</div>)";
  for (Lang lang : {Lang::Javascript, Lang::Go}) {
    IssueList list = parse_issues(lang, page, kOrigin);
    EXPECT_EQ(list.layout, "issue-link");
    ASSERT_EQ(list.issues.size(), 1u);
    EXPECT_EQ(list.issues[0].title, " entry");
    EXPECT_EQ(list.issues[0].link, std::string(kOrigin) + "/issues/1");
    EXPECT_EQ(parse_latest_issue(lang, page, kOrigin).link, list.issues[0].link);
  }
  // The other newsletters know one layout each: cards mean nothing to them.
  IssueList python = parse_issues(Lang::Python, page, kOrigin);
  EXPECT_TRUE(python.issues.empty());
  EXPECT_EQ(python.layout, "");
}

TEST(IssueCards, ComposeTitlesAndLinksFromTheirPieces) {
  struct Case {
    std::string card;
    std::string title, link;
  };
  const std::string o(kOrigin);
  const std::vector<Case> cases = {
      {R"(<span class="issue-ref">#787</span><span class="issue-subject"><a href="/issues/787">npm and pnpm )"
       R"(introduce staged publishing</a></span><span class="issue-date">2026-05-26</span>)",
       "#787 npm and pnpm introduce staged publishing (2026-05-26)", o + "/issues/787"},
      // A missing piece goes with its separator; so does one that is only white space.
      {R"(<span class="issue-subject"><a href="/issues/9">Subject</a></span><span class="issue-date">d</span>)",
       "Subject (d)", o + "/issues/9"},
      {R"(<span class="issue-ref">#9</span><a href="/issues/9">link outside the subject</a>)"
       R"(<span class="issue-date">d</span>)",
       "#9 (d)", o + "/issues/9"},
      {R"(<span class="issue-ref">#9</span><span class="issue-subject"><a href="/issues/9">S</a></span>)"
       R"(<span class="issue-date"> </span>)",
       "#9 S", o + "/issues/9"},
      {R"(<a href="/issues/9"></a><span class="issue-date">2026-01-01</span>)", "(2026-01-01)", o + "/issues/9"},
      {R"(<a href="/issues/9">no pieces at all</a>)", "", o + "/issues/9"},
      // Descendant text, white space collapsed and trimmed, references decoded, controls removed.
      {"<span class=\"issue-ref\">\n #<b>10</b> </span><span class=\"issue-subject\"><a href=\"/issues/10\">"
       "A\t &amp;\n\n <i>B</i>&#x1b;[31m</a> </span>",
       "#10 A & B[31m", o + "/issues/10"},
      // The link: the subject's first link, else the card's first link with an href, composed from
      // the archive address and the href's last piece.
      {R"(<a href="/issues/1">ref</a><span class="issue-subject"><a href="/issues/2">S</a></span>)", "S",
       o + "/issues/2"},
      {R"(<a name="top">x</a><span class="issue-subject"><a>S</a></span><a href="https://x.test/issues/3">go</a>)", "S",
       o + "/issues/3"},
      {R"(<span class="issue-subject"><a href="issues/">S</a></span>)", "S", o + "/issues/"},
      {R"(<span class="issue-subject"><a href="44">S</a></span>)", "S", o + "/issues/44"},
  };
  for (const auto& c : cases) {
    const std::string page = R"(<div class="issues"><div class="issue-card">)" + c.card + "</div></div>";
    for (Lang lang : {Lang::Javascript, Lang::Go}) {
      IssueList list = parse_issues(lang, page, kOrigin);
      ASSERT_EQ(list.issues.size(), 1u) << c.card;
      EXPECT_EQ(list.issues[0].title, c.title) << c.card;
      EXPECT_EQ(list.issues[0].link, c.link) << c.card;
    }
  }
}

TEST(IssueCards, CardsWithoutLinksAreSkipped) {
  const std::string ad = R"(<div class="issue-card"><span class="issue-subject">Sponsored</span><a>no href</a></div>)";
  const std::string issue =
      R"(<div class="issue-card"><span class="issue-ref">#5</span><a href="/issues/5">five</a></div>)";
  IssueList list = parse_issues(Lang::Javascript, ad + issue + ad, kOrigin);
  ASSERT_EQ(list.issues.size(), 1u);
  EXPECT_EQ(list.issues[0].link, std::string(kOrigin) + "/issues/5");
  EXPECT_EQ(parse_latest_issue(Lang::Javascript, ad + issue, kOrigin).link, list.issues[0].link);

  // Only advertisements: no issues, and no newest issue, with each newsletter's message.
  const std::vector<std::pair<Lang, std::string>> cases = {{Lang::Javascript, "Failed to get first issue"},
                                                           {Lang::Go, "Fail to get first issue"}};
  for (const auto& [lang, message] : cases) {
    IssueList none = parse_issues(lang, ad + ad, kOrigin);
    EXPECT_EQ(none.layout, "issue-card");
    EXPECT_TRUE(none.issues.empty());
    EXPECT_EQ(stop_message([&] { parse_latest_issue(lang, ad + ad, kOrigin); }), message);
  }
}

}  // namespace
}  // namespace pressby
