// The newsletters' downloads under their spinners: which operation shows which spinner line, per
// newsletter, and that the data comes through unchanged.
#include "cli/progress.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/http_server.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using testing::read_test_data;

// Serves an archive page of each shape for both languages and reads it in three ways: as the whole
// list, as the latest issue, and as the latest issue for the list command. The three must agree on
// the newest link.
TEST(ArchiveProgress, ReadsBothShapesOfTheWeekliesWithTheirSpinners) {
  testing::HttpServer server;
  server.serve("/js-cards/issues", read_test_data("layouts-2026/javascript-archive.html"));
  server.serve("/js-links/issues", read_test_data("site/javascript/issues.html"));
  server.serve("/go-cards/issues", read_test_data("layouts-2026/go-archive.html"));
  server.serve("/go-links/issues", read_test_data("site/go/issues.html"));
  struct Case {
    Lang lang;
    std::string site;
    // The path is appended to the site's address: "/js-cards" and "/issues/812" make the link that
    // ends in /js-cards/issues/812.
    std::string newest_title, newest_path;
    std::size_t count;
    // Empty means that reading the list must print nothing, as in the JavaScript rows.
    std::string issues_spinner;
  };
  // The card pages give a title of number, headline and date. The link pages give the text after
  // the link, and its leading blank is part of the expected title.
  const std::vector<Case> cases = {
      {Lang::Javascript, "/js-cards", "#812 Temporal lands in every engine (2026-11-20)", "/issues/812", 3, ""},
      {Lang::Javascript, "/js-links", " — October 18, 2019 (offline copy)", "/issues/459", 3, ""},
      {Lang::Go, "/go-cards", "#580 Iterators, one year on (2026-11-18)", "/issues/580", 2,
       "\u221a Fetching Go Issues\n"},
      {Lang::Go, "/go-links", " — December 10, 2026", "/issues/300", 2, "\u221a Fetching Go Issues\n"},
  };
  for (const auto& c : cases) {
    // Rows are either Go or JavaScript; a row for another language needs its own variable here.
    const std::string variable = c.lang == Lang::Go ? "PRESSBY_SITE_GO" : "PRESSBY_SITE_JAVASCRIPT";
    Context context = Context::from_env(Env{{variable, server.url(c.site)}}, false);
    const std::string newest_link = server.url(c.site + c.newest_path);
    const std::string latest_spinner =
        c.lang == Lang::Go ? "\u221a Fetching Go Last Issue\n" : "\u221a Fetching JavaScript Last Issue\n";

    // Descriptor 1 is captured, so whatever the call prints counts, not just its spinner line.
    testing::CaptureFd out(1);
    IssueList list = issues_with_progress(c.lang, context);
    // Text still waiting in the stdio buffer would miss the capture and turn up later, so it is
    // flushed before finish.
    std::fflush(stdout);
    EXPECT_EQ(out.finish(), c.issues_spinner) << c.site;
    // The count is asserted first because the next lines read element 0.
    ASSERT_EQ(list.issues.size(), c.count) << c.site;
    EXPECT_EQ(list.issues[0].title, c.newest_title) << c.site;
    EXPECT_EQ(list.issues[0].link, newest_link) << c.site;

    // The first capture is finished by now, so this one holds the output of the second operation
    // alone.
    testing::CaptureFd latest_out(1);
    Issue latest = latest_issue_with_progress(c.lang, context);
    std::fflush(stdout);
    EXPECT_EQ(latest_out.finish(), latest_spinner) << c.site;
    EXPECT_EQ(latest.title, c.newest_title) << c.site;
    EXPECT_EQ(latest.link, newest_link) << c.site;
    // Only the link is checked here; the next test covers what this call prints.
    EXPECT_EQ(latest_issue_for_list(c.lang, context).link, newest_link) << c.site;
  }
}

// Pins which operations are silent: the issue list for JavaScript, and the latest issue for the
// list command for Go. The same call for Python does print a line.
TEST(ArchiveProgress, ShowsTheSpinnerOfEachOperationOnlyWhereItsRowHasOne) {
  testing::HttpServer server;
  // The issue numbers 3, 4 and 5 differ by site, so the link in a result shows which site was
  // read. The site's own folder stays in the link: "/issues/3" under /go becomes /go/issues/3.
  server.serve("/go/issues", R"(<div class="issue"><a href="/issues/3">#3</a> t</div>)");
  server.serve("/javascript/issues", R"(<div class="issue"><a href="/issues/4">#4</a> t</div>)");
  server.serve("/python/issues", R"(<p class="my-1"><a href="/issues/5">Issue 5</a></p>)");
  Env env{{"PRESSBY_SITE_GO", server.url("/go")},
          {"PRESSBY_SITE_JAVASCRIPT", server.url("/javascript")},
          {"PRESSBY_SITE_PYTHON", server.url("/python")}};
  Context context = Context::from_env(env, false);
  struct Case {
    std::function<Issue()> fetch;
    std::string link, printed;
  };
  // The lambdas hold the context by reference, so it has to outlive the table. at(0) throws on an
  // empty list, which fails the test instead of reading past the end.
  const std::vector<Case> cases = {
      {[&] { return issues_with_progress(Lang::Go, context).issues.at(0); }, server.url("/go/issues/3"),
       "\u221a Fetching Go Issues\n"},
      {[&] { return issues_with_progress(Lang::Javascript, context).issues.at(0); }, server.url("/javascript/issues/4"),
       ""},
      {[&] { return latest_issue_with_progress(Lang::Javascript, context); }, server.url("/javascript/issues/4"),
       "\u221a Fetching JavaScript Last Issue\n"},
      {[&] { return latest_issue_for_list(Lang::Go, context); }, server.url("/go/issues/3"), ""},
      {[&] { return latest_issue_for_list(Lang::Python, context); }, server.url("/python/issues/5"),
       "\u221a Fetching Python Last Issue\n"},
  };
  for (const auto& c : cases) {
    testing::CaptureFd out(1);
    Issue issue = c.fetch();
    std::fflush(stdout);
    EXPECT_EQ(out.finish(), c.printed) << c.link;
    EXPECT_EQ(issue.link, c.link);
  }
}

TEST(IssueProgress, ExtractsUnderTheNewslettersSpinner) {
  testing::HttpServer server;
  // Go and JavaScript share this page, so their rows differ only in the spinner; the Php row has a
  // page with other markup.
  server.serve("/issue", "<p class=mainlink><a href=/story/1>A story</a></p>");
  server.serve("/php", "<div class=newsletter-stories><a class=title href=/story/1>A story</a></div>");
  server.serve("/empty", "<p>no stories today</p>");
  Context context = Context::from_env(Env{}, false);
  struct Case {
    Lang lang;
    std::string path;
    std::string printed;
    std::size_t stories;
  };
  // The two blanks after the mark in the Go line are part of the expected text; the other lines
  // have one.
  const std::vector<Case> cases = {
      {Lang::Go, "/issue", "\u221a  Fetching Go news\n", 1},
      {Lang::Javascript, "/issue", "\u221a Fetching JavaScript news\n", 1},
      {Lang::Php, "/php", "\u221a Fetching Php news\n", 1},
  };
  for (const auto& c : cases) {
    testing::CaptureFd out(1);
    auto list = novelties_with_progress(c.lang, server.url(c.path), context);
    std::fflush(stdout);
    EXPECT_EQ(out.finish(), c.printed);
    // The list is read through the pointer on the next line, so a missing value has to stop the
    // test here.
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->novelties.size(), c.stories);
  }
  // A page without a story stops the extraction, and its spinner goes without a result line.
  testing::CaptureFd out(1);
  EXPECT_THROW((void)novelties_with_progress(Lang::Php, server.url("/empty"), context), FatalError);
  std::fflush(stdout);
  EXPECT_EQ(out.finish(), "");
}

}  // namespace
}  // namespace pressby
