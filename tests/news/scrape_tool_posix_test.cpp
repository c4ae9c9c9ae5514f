// pressby-scrape, the developer tool that runs the scrapers on saved pages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/text.hpp"
#include "support/process.hpp"
#include "support/scoped.hpp"
#include "test_programs.hpp"

namespace pressby {
namespace {

using testing::run_process;
using testing::TempDir;

// Joins a name below the test data directory to its full path. It doesn't check that the file
// exists, so the test of a missing file can use it too.
std::string data(const std::string& relative) { return std::string(PRESSBY_TEST_DATA) + "/" + relative; }

TEST(ScrapeTool, PrintsOneJsonObjectALine) {
  // One run of the tool: args follow the binary's path, input becomes standard input, and out is
  // compared with the whole of standard output, line ends included.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  // Entities are decoded before JSON escaping. In the c++ case &quot; becomes a quote, which JSON
  // writes as \", the tab in the title comes out as a plain space, and the link stays relative
  // because no --origin is given.
  const std::vector<Case> cases = {
      {{"issues", "go", data("site/go/issues.html"), "--origin", "http://o.test"},
       "",
       "{\"title\":\" — December 10, 2026\",\"link\":\"http://o.test/issues/300\"}\n"
       "{\"title\":\" — March 2017\",\"link\":\"http://o.test/issues/154\"}\n"},
      {{"novelties", "python", data("site/python/issue-650.html")},
       "",
       "{\"title\":\"Understanding __init__ and snake_case names\",\"link\":\"{{ORIGIN}}/story/article\"}\n"
       "{\"title\":\"Faster DataFrames with fewer copies\",\"link\":\"{{ORIGIN}}/story/pandas\"}\n"},
      // Standard input when no file is given; quotes and control characters escaped by JSON.
      {{"novelties", "c++"},
       "<div class=newsletter-stories><a class=title href='/s?a=1&amp;b=\"2\"'>Tab\tand &quot;quotes&quot;</a></div>",
       "{\"title\":\"Tab and \\\"quotes\\\"\",\"link\":\"/s?a=1&b=\\\"2\\\"\"}\n"},
      {{"text"}, "<p>Hello</p><p>world &amp; all</p>", "Hello\r\n\r\nworld & all"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{PRESSBY_SCRAPE_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto result = run_process(argv, {}, c.input);
    // Standard error goes into the failure message, since it can tell why the tool stopped.
    EXPECT_EQ(result.status, 0) << c.args[0] << result.err;
    EXPECT_EQ(result.out, c.out) << c.args[0];
  }
}

TEST(ScrapeTool, ArticlePrintsTheBodyTheReaderTextOrTheMetadata) {
  const std::string page = data("article/story.html");
  struct Case {
    std::vector<std::string> args;
    std::string starts;  // the start of the output
  };
  // The same saved page goes through three forms of output: the bare body by default, a title and
  // a dimmed byline in front with --reader, and a single JSON object with --meta.
  const std::vector<Case> cases = {
      {{page}, "A compiler cache keeps the result of every compilation"},
      {{page, "--reader", "--url", "https://blog.example/posts/ccache.html"},
       "# Faster builds with ccache\n\n\x1b[2mAda Lovelace · 2026-03-05 · Example Dev Blog\x1b[0m\n"},
      {{page, "--meta"},
       "{\"title\":\"Faster builds with ccache\",\"author\":\"Ada Lovelace\",\"published\":\"2026-03-05\","
       "\"site_name\":\"Example Dev Blog\"}\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{PRESSBY_SCRAPE_BINARY, "article"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto result = run_process(argv, {}, "");
    EXPECT_EQ(result.status, 0) << result.err;
    // Only the start is compared, so the rest of a long article isn't pinned here.
    EXPECT_TRUE(result.out.starts_with(c.starts)) << result.out;
  }
  // The body alone: no byline, no link numbers, no Links list.
  const std::string body = run_process({PRESSBY_SCRAPE_BINARY, "article", page}, {}, "").out;
  // These strings would come from the byline and the link list of a reader view, so finding one
  // means that the default output has taken on parts of it.
  for (std::string_view absent : {"Ada Lovelace", "[1]", "Links"}) EXPECT_EQ(body.find(absent), std::string::npos);
  // A page without an article: nothing on standard output, a note on standard error, status 1.
  auto none = run_process({PRESSBY_SCRAPE_BINARY, "article"}, {}, "<p>Moved.</p>");
  // Status 1 sets a page without an article apart from the fatal stops, which end with 101, and
  // from an unknown newsletter, which ends with 2.
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "no article found\n");
}

TEST(ScrapeTool, IssuesNamesTheArchiveLayoutThatFoundTheEntries) {
  struct Case {
    std::string lang, file;
    std::string err;
  };
  // The layout is reported on standard error, which leaves standard output to the JSON lines. Two
  // js pages appear because each is matched by a different layout, issue-link for one and
  // issue-card for the other.
  const std::vector<Case> cases = {
      {"js", data("site/javascript/issues.html"), "layout: issue-link\n"},
      {"js", data("layouts-2026/javascript-archive.html"), "layout: issue-card\n"},
      {"go", data("layouts-2026/go-archive.html"), "layout: issue-card\n"},
      {"rust", data("site/rust/archive.html"), "layout: dated-post\n"},
      {"php", data("site/php/archive.html"), "layout: archive-table\n"},
      // A page in a shape none of the layouts knows: every layout tried is named with its selector.
      {"go", data("layouts-2026/javascript-issue.html"),
       "layout: none matched; tried issue-link (.issue), issue-card (.issue-card)\n"},
      {"python", data("layouts-2026/go-archive.html"), "layout: none matched; tried child-link (.my-1)\n"},
  };
  for (const auto& c : cases) {
    auto result = run_process({PRESSBY_SCRAPE_BINARY, "issues", c.lang, c.file});
    // The status is 0 for the last two cases as well: a page that no layout matches is reported in
    // words, not as a failure.
    EXPECT_EQ(result.status, 0) << c.file << result.err;
    EXPECT_EQ(result.err, c.err) << c.file;
  }
  // The page of the second case again, this time for its entries: the issue-card layout must also
  // yield the right title and a link that starts with the given origin.
  auto cards = run_process({PRESSBY_SCRAPE_BINARY, "issues", "js", data("layouts-2026/javascript-archive.html"),
                            "--origin", "https://javascriptweekly.com"});
  EXPECT_TRUE(
      cards.out.starts_with("{\"title\":\"#812 Temporal lands in every engine (2026-11-20)\","
                            "\"link\":\"https://javascriptweekly.com/issues/812\"}\n"))
      << cards.out;
}

TEST(ScrapeTool, ReadsFilesAndPipesOfAnySizeWhole) {
  // Larger than the first buffer of a pipe read and than a huge page, with multi-byte characters
  // across every boundary.
  std::string page = "<p>";
  while (page.size() < 3 * 1024 * 1024) page += "caf\u00e9 &amp; na\u00efve \U0001F680 <b>bold</b><br>";
  // In UTF-8 each added piece is 39 bytes long, and 4096 leaves a remainder of 1 when divided by
  // 39. Each further 4096-byte boundary therefore falls one byte later in the piece, and sooner or
  // later splits every multi-byte character in it.
  page += "</p>";
  TempDir dir;
  const std::string file = dir.write("page.html", page);
  // The expected text comes from the library's own conversion, so this test is about bytes lost or
  // damaged on the way in and out, not about the conversion rules.
  const std::string expected = html::html_to_text(page);
  auto from_file = run_process({PRESSBY_SCRAPE_BINARY, "text", file});
  auto from_pipe = run_process({PRESSBY_SCRAPE_BINARY, "text"}, {}, page);
  auto from_dash = run_process({PRESSBY_SCRAPE_BINARY, "text", "-"}, {}, page);
  for (const auto* result : {&from_file, &from_pipe, &from_dash}) {
    EXPECT_EQ(result->status, 0) << result->err;
    // Comparing inside EXPECT_TRUE keeps megabytes of text out of the failure message, which gives
    // the two sizes instead.
    EXPECT_TRUE(result->out == expected) << result->out.size() << " bytes instead of " << expected.size();
  }
  // An empty file is valid input for text: empty output and status 0.
  auto empty = run_process({PRESSBY_SCRAPE_BINARY, "text", dir.write("empty.html", "")});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
}

TEST(ScrapeTool, LayoutFailuresAreFatalStopsAndBadLinesAreRejected) {
  // The div matches the issue-link layout but holds no link. The run must end with a fatal stop
  // and print nothing on standard output.
  auto stop = run_process({PRESSBY_SCRAPE_BINARY, "issues", "go"}, {}, "<div class=issue>no link</div>");
  EXPECT_EQ(stop.status, 101);
  EXPECT_EQ(stop.out, "");
  EXPECT_NE(stop.err.find("failed to get first element url"), std::string::npos) << stop.err;

  // A newsletter name that the tool doesn't know is a bad command line, with status 2, while the
  // unreadable file below is a fatal stop with 101.
  auto unknown = run_process({PRESSBY_SCRAPE_BINARY, "novelties", "cobol"}, {}, "");
  EXPECT_EQ(unknown.status, 2);
  auto missing = run_process({PRESSBY_SCRAPE_BINARY, "issues", "go", data("no-such-file.html")}, {}, "");
  EXPECT_EQ(missing.status, 101);
}

}  // namespace
}  // namespace pressby
