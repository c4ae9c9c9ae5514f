// The newsletter table: every row's selectors compile, and the downloads return data without
// writing anything to the terminal.
#include "news/sources.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "news/issues.hpp"
#include "news/novelties.hpp"
#include "support/http_server.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

// The table keeps a selector that failed to compile as an error value, so a typo in a row shows up
// here, with the parser's description, instead of at the first download.
TEST(SourceTable, EverySelectorOfEveryRowCompiles) {
  for (Lang lang : kAllLangs) {
    const Source& source = source_of(lang);
    // Adds the newsletter's number to every failure in this round, as the checks themselves don't
    // name it.
    SCOPED_TRACE(static_cast<int>(lang));
    EXPECT_EQ(source.lang, lang);
    ASSERT_FALSE(source.archive_layouts.empty());
    for (const ArchiveLayout& layout : source.archive_layouts) {
      // The error is read only when the check fails, because gtest evaluates the streamed message
      // on failure alone.
      EXPECT_TRUE(layout.entries.has_value()) << layout.name << ": " << layout.entries.error().description;
    }
    EXPECT_TRUE(source.container_selector.has_value()) << source.container_selector.error().description;
    EXPECT_TRUE(source.item_selector.has_value()) << source.item_selector.error().description;
    // Two levels: the outer test asks whether the row has an inner selector at all, the inner
    // has_value whether it compiled.
    if (source.inner_item_selector) {
      EXPECT_TRUE(source.inner_item_selector->has_value()) << source.inner_item_selector->error().description;
    }
  }
}

// Equal addresses show that both calls return the same object, not equal copies.
TEST(SourceTable, TheTableIsBuiltOnce) { EXPECT_EQ(&source_of(Lang::Go), &source_of(Lang::Go)); }

// Spinners belong to the commands: the downloads themselves are silent, for every newsletter,
// including those whose commands show a spinner for them.
TEST(Downloads, ReturnDataAndWriteNothing) {
  testing::HttpServer server;
  server.serve("/go/issues", R"(<div class="issue"><a href="/issues/3">#3</a> t</div>)");
  server.serve("/python/issues", R"(<p class="my-1"><a href="/issues/5">Issue 5</a></p>)");
  server.serve("/issue", "<p class=mainlink><a href=/story/1>A story</a></p>");
  Context context = Context::from_env(
      Env{{"PRESSBY_SITE_GO", server.url("/go")}, {"PRESSBY_SITE_PYTHON", server.url("/python")}}, false);

  // Capturing starts after the server and context are set up, so only the three downloads can
  // write into it.
  testing::CaptureFd out(1);
  IssueList go = fetch_issues(Lang::Go, context);
  Issue python = fetch_latest_issue(Lang::Python, context);
  auto stories = fetch_novelties(Lang::Go, server.url("/issue"));
  // Text still in the stdio buffer hasn't reached descriptor 1 yet; without the flush it would
  // escape the check.
  std::fflush(stdout);
  EXPECT_EQ(out.finish(), "");

  ASSERT_EQ(go.issues.size(), 1u);
  // The entry's href /issues/3 is joined to the site address, which ends in /go here. A story
  // link, checked last, stays as the page has it.
  EXPECT_EQ(go.issues[0].link, server.url("/go/issues/3"));
  EXPECT_EQ(python.link, server.url("/python/issues/5"));
  ASSERT_TRUE(stories.has_value());
  ASSERT_EQ(stories->novelties.size(), 1u);
  EXPECT_EQ(stories->novelties[0].link, "/story/1");
}

}  // namespace
}  // namespace pressby
