// pressby-scrape, the developer tool that runs the scrapers on saved pages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using testing::run_process;

// Only builds the path. A name with no file behind it is passed on as it is, which the
// missing-file check relies on.
std::string data(const std::string& relative) { return std::string(PRESSBY_TEST_DATA) + "/" + relative; }

// Each case runs the tool once and compares its whole standard output, so an extra line, a changed
// order or a missing line end fails the test.
TEST(ScrapeTool, PrintsOneJsonObjectALine) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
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
    // A case without a file argument reads c.input; the cases that name a file pass an empty
    // string.
    auto result = run_process(argv, {}, c.input);
    EXPECT_EQ(result.status, 0) << c.args[0] << result.err;
    EXPECT_EQ(result.out, c.out) << c.args[0];
  }
}

// Two kinds of failure are told apart by status: 101 for a page or file that can't be used, 2 for
// a command line that names an unknown newsletter.
TEST(ScrapeTool, LayoutFailuresAreFatalStopsAndBadLinesAreRejected) {
  auto stop = run_process({PRESSBY_SCRAPE_BINARY, "issues", "go"}, {}, "<div class=issue>no link</div>");
  EXPECT_EQ(stop.status, 101);
  EXPECT_EQ(stop.out, "");
  // Searched for rather than compared, because the message may stand inside a longer line.
  EXPECT_NE(stop.err.find("failed to get first element url"), std::string::npos) << stop.err;

  auto unknown = run_process({PRESSBY_SCRAPE_BINARY, "novelties", "cobol"}, {}, "");
  EXPECT_EQ(unknown.status, 2);
  auto missing = run_process({PRESSBY_SCRAPE_BINARY, "issues", "go", data("no-such-file.html")}, {}, "");
  EXPECT_EQ(missing.status, 101);
}

}  // namespace
}  // namespace pressby
