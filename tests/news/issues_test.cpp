/*
 * Checks how newsletter archive pages turn into lists of issues, and which message ends the work
 * when a page is faulty. The archive tests pass HTML, read from a data file or written inline,
 * with a fixed origin to parse_issues or parse_latest_issue and compare the titles and links that
 * come back. A fault arrives as a FatalError, which stop_message turns into plain text, so the
 * tables can state the expected stop as a string. The download test instead runs the fetch
 * functions against a loopback server and captures standard output to see what each operation
 * prints.
 */
#include "news/issues.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using testing::read_test_data;

// Layouts that build their links from the origin must start them with this text; the Rust layout
// is given it too and must not use it.
constexpr std::string_view kOrigin = "https://site.test";

// The message of the fatal stop that `step` ends with, or "" when it returns.
std::string stop_message(const std::function<void()>& step) {
  // Only FatalError is turned into text. Another exception passes through and fails the test, and
  // a step that returns gives "", which cannot match a non-empty expected message.
  try {
    step();
  } catch (const FatalError& error) {
    return error.message();
  }
  return "";
}

// Takes the wording from the function that raises the stop, so the tests pin the index and length
// reported without repeating the sentence.
std::string removal_message(std::size_t index, std::size_t length) {
  return stop_message([&] { fatal_removal_out_of_range(index, length); });
}

std::string missing_value_message() {
  return stop_message([] { fatal_missing_value(); });
}

TEST(ArchivePages, EveryNewsletterListsItsEntriesInPageOrder) {
  struct Case {
    Lang lang;
    std::string file;
    std::vector<Issue> issues;
  };
  // The origin is a string_view, which has no + for joining a literal; this std::string copy lets
  // the tables write o + "/issues/459".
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
    // The loop below indexes both lists by the expected count, so a wrong size must end the test
    // here instead of reading past an end.
    ASSERT_EQ(list.issues.size(), c.issues.size()) << c.file;
    ASSERT_EQ(list.titles.size(), c.issues.size()) << c.file;
    for (std::size_t i = 0; i < c.issues.size(); ++i) {
      EXPECT_EQ(list.issues[i].title, c.issues[i].title) << c.file << " #" << i;
      EXPECT_EQ(list.issues[i].link, c.issues[i].link) << c.file << " #" << i;
      EXPECT_EQ(list.titles[i], c.issues[i].title) << c.file << " #" << i;
    }
    // The newest issue comes from the same page through a separate call and must equal the first
    // listed entry, which ties the two parsers together.
    Issue latest = parse_latest_issue(c.lang, page, kOrigin);
    EXPECT_EQ(latest.title, c.issues.front().title) << c.file;
    EXPECT_EQ(latest.link, c.issues.front().link) << c.file;
  }
}

// The length counts the entries on the page and is not an issue number: the front entry is number
// 665, yet 668 entries are listed.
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
  // Go, Javascript and Python keep what follows the last "/" of the href: "/issues/7/" ends in an
  // empty piece and gives "/issues/". Php and Cpp join the text after the first "-", then " - ",
  // then the first cell: "A - B - C" with "Cell" gives " B " + " - " + "Cell", hence the two
  // blanks before the dash. The first table row is dropped by its position, whether it holds th or
  // td cells, so each table here starts with a row that does not count.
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

TEST(ArchivePages, NestedEntriesComeInnerFirst) {
  std::string page = R"(<div class="issue"><a href="/issues/1">outer</a>
    <div class="issue"><a href="/issues/2">inner</a>B</div>A</div><div class="issue"><a href="/issues/3">x</a>C</div>)";
  IssueList list = parse_issues(Lang::Go, page, kOrigin);
  ASSERT_EQ(list.titles.size(), 3u);
  EXPECT_EQ(list.issues[0].link, std::string(kOrigin) + "/issues/2");
  EXPECT_EQ(list.issues[1].link, std::string(kOrigin) + "/issues/1");
  EXPECT_EQ(list.issues[2].link, std::string(kOrigin) + "/issues/3");
  EXPECT_EQ(parse_latest_issue(Lang::Go, page, kOrigin).link, list.issues[0].link);
}

TEST(ArchivePages, PagesWithoutEntriesGiveEmptyListsAndNoNewestIssue) {
  struct Case {
    Lang lang;
    std::string page;
    std::string latest_message;
  };
  // The wording differs by newsletter ("Failed to get", "Fail to get", "Failed get") and is
  // compared exactly. In the two table layouts the only row is the dropped header, which leaves
  // zero entries and not an error for the list.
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
    EXPECT_TRUE(list.issues.empty() && list.titles.empty()) << c.page;
    EXPECT_EQ(stop_message([&] { parse_latest_issue(c.lang, c.page, kOrigin); }), c.latest_message);
  }
  // Dropping the header needs at least one row. With no row at all, removing index 0 from a length
  // of 0 stops both calls, so even the list does not come back empty here.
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
  // Each entry lacks one part, and the Rust rows walk through the order of the checks: date
  // element, its child, title element, its child, then the href. Letter case matters: a missing
  // date element says "failed to get first element", a missing title element "Failed to get first
  // element". In Cpp a missing href and a text without a dash share one message.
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
    // An HTML parser ignores tr and td tags outside a table, so the row layouts need the wrapper
    // for their cells to exist at all. The other entries stand alone.
    std::string page = c.lang == Lang::Php || c.lang == Lang::Cpp ? "<table>" + c.entry + "</table>" : c.entry;
    // The faulty entry is the only one on its page, so it is also the newest, and both calls must
    // stop with the same message.
    EXPECT_EQ(stop_message([&] { parse_issues(c.lang, page, kOrigin); }), c.message) << c.entry;
    EXPECT_EQ(stop_message([&] { parse_latest_issue(c.lang, page, kOrigin); }), c.message) << c.entry;
  }
}

// The newest issue is read without examining later entries, so the second div, which has no link,
// does no harm there. The full list reads both entries and stops at the second, returning nothing
// of the first.
TEST(ArchivePages, OnlyTheNewestEntryMustBeWellFormedForTheNewestIssue) {
  std::string page = R"(<div class="issue"><a href="/issues/2">#2</a> new</div><div class="issue">broken</div>)";
  EXPECT_EQ(parse_latest_issue(Lang::Go, page, kOrigin).link, std::string(kOrigin) + "/issues/2");
  EXPECT_EQ(stop_message([&] { parse_issues(Lang::Go, page, kOrigin); }), "failed to get first element url");
}

TEST(ArchiveDownload, ShowsTheSpinnerOfEachOperationOnlyWhereItsRowHasOne) {
  testing::LoopbackServer server;
  server.serve("/go/issues", R"(<div class="issue"><a href="/issues/3">#3</a> t</div>)");
  server.serve("/javascript/issues", R"(<div class="issue"><a href="/issues/4">#4</a> t</div>)");
  server.serve("/python/issues", R"(<p class="my-1"><a href="/issues/5">Issue 5</a></p>)");
  server.start();
  // These settings point three newsletters at the loopback server, each under its own path. That
  // address also acts as the origin of the links: "/issues/3" on the Go page becomes
  // server.url("/go/issues/3").
  Env env{{"PRESSBY_SITE_GO", server.url("/go")},
          {"PRESSBY_SITE_JAVASCRIPT", server.url("/javascript")},
          {"PRESSBY_SITE_PYTHON", server.url("/python")}};
  Context context = Context::from_env(env, false);
  struct Case {
    // Held as a function so that the download runs inside the capture below and not while the
    // table is being built.
    std::function<Issue()> fetch;
    std::string link, printed;
  };
  // The printed text depends on both the operation and the newsletter: the full list prints a line
  // for Go but none for Javascript, and the quiet call prints none for Go but still one for
  // Python.
  const std::vector<Case> cases = {
      {[&] { return fetch_issues(Lang::Go, context).issues.at(0); }, server.url("/go/issues/3"),
       "\u221a Fetching Go Issues\n"},
      {[&] { return fetch_issues(Lang::Javascript, context).issues.at(0); }, server.url("/javascript/issues/4"), ""},
      {[&] { return fetch_latest_issue(Lang::Javascript, context); }, server.url("/javascript/issues/4"),
       "\u221a Fetching JavaScript Last Issue\n"},
      {[&] { return fetch_latest_issue_quiet(Lang::Go, context); }, server.url("/go/issues/3"), ""},
      {[&] { return fetch_latest_issue_quiet(Lang::Python, context); }, server.url("/python/issues/5"),
       "\u221a Fetching Python Last Issue\n"},
  };
  for (const auto& c : cases) {
    // Descriptor 1 is standard output. Each case has its own capture, so a line printed by one
    // cannot count for the next.
    testing::CaptureFd out(1);
    Issue issue = c.fetch();
    // Text still held in the stdio buffer has not reached the descriptor; without this flush it
    // would be missing from this capture and could turn up in a later one.
    std::fflush(stdout);
    EXPECT_EQ(out.finish(), c.printed) << c.link;
    EXPECT_EQ(issue.link, c.link);
  }
}

}  // namespace
}  // namespace pressby
