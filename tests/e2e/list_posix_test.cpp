/*
 * Runs the `list` command against a local site and compares exit status, standard output and
 * standard error. Each test builds its own SiteFixture, adds pages with serve() where it needs
 * special ones, and points the program at them through environment variables. Those pages must be
 * in place before run_pressby() is called. Expected output is the spinner lines followed by what
 * listing() makes of the Story values, while failed page reads must end with status 101 and a
 * fatal line.
 */
#include <gtest/gtest.h>

#include "site_fixture.hpp"

namespace pressby::testing {
namespace {

struct Story {
  std::string title, link;
};

// The expected text, byte for byte: title line, arrow and link, blank line. {"A", "/x"} without
// colour gives "A\n-> /x\n\n". With colour only the title (34) and the arrow (92) are wrapped,
// each closed by a reset, so the link stays plain.
std::string listing(const std::vector<Story>& stories, bool color) {
  std::string out;
  for (const auto& s : stories) {
    out += color ? "\x1b[34m" + s.title + "\x1b[0m\n\x1b[92m->\x1b[0m " : s.title + "\n-> ";
    out += s.link + "\n\n";
  }
  return out;
}

TEST(ListCommand, PrintsTheNewestIssueStoriesOfEveryLanguage) {
  SiteFixture site;
  const std::string o = site.origin();
  struct Case {
    std::string lang;
    // These lines differ by language: one space or two after the check mark, and for Python a
    // second line about the last issue. The comparison is exact, so even a changed space fails.
    std::string spinner_lines;
    std::vector<Story> stories;
  };
  // The JavaScript row also fixes two rules: a relative link is printed as it stands, and a link
  // that occurs twice is listed under both titles.
  const std::vector<Case> cases = {
      {"js",
       "\xe2\x88\x9a Fetching JavaScript news\n",
       {{"A tour of the event loop", o + "/story/article"},
        {"Watch: modules in ten minutes", o + "/story/video"},
        {"A picture story", o + "/story/empty"},
        {"This story has gone away", o + "/story/missing"},
        {"A relative link", "/story/relative"},
        {"Same story, \"second\" title", o + "/story/article"},
        {"Debounce or throttle? A field guide with code", o + "/story/debounce"}}},
      {"go",
       "\xe2\x88\x9a  Fetching Go news\n",
       {{"Go generics, one year on", o + "/story/article"}, {"Profiling a gopher's lunch", o + "/story/gopher"}}},
      {"python",
       "\xe2\x88\x9a Fetching Python Last Issue\n\xe2\x88\x9a  Fetching Python news\n",
       {{"Understanding __init__ and snake_case names", o + "/story/article"},
        {"Faster DataFrames with fewer copies", o + "/story/pandas"}}},
      {"php",
       "\xe2\x88\x9a Fetching Php news\n",
       {{"PHP release notes, explained", o + "/story/article"}, {"Benchmarks that do not lie", o + "/story/gopher"}}},
      {"c++",
       "\xe2\x88\x9a Fetching Cpp news\n",
       {{"CPP release notes, explained", o + "/story/article"}, {"Benchmarks that do not lie", o + "/story/gopher"}}},
  };
  for (const auto& c : cases) {
    auto plain = run_pressby({"list", c.lang}, site.env({{"NO_COLOR", "1"}}));
    EXPECT_EQ(plain.status, 0) << c.lang << plain.err;
    EXPECT_EQ(plain.out, c.spinner_lines + listing(c.stories, false)) << c.lang;
    EXPECT_EQ(plain.err, "") << c.lang;

    // The output is captured and not shown on a terminal, so colour has to be forced. The spinner
    // lines must be the same bytes as in the plain run.
    auto colored = run_pressby({"list", c.lang}, site.env({{"CLICOLOR_FORCE", "1"}}));
    EXPECT_EQ(colored.status, 0) << c.lang;
    EXPECT_EQ(colored.out, c.spinner_lines + listing(c.stories, true)) << c.lang;
  }
}

TEST(ListCommand, ReadsBothArchiveShapesOfTheWeeklies) {
  SiteFixture site;
  const std::string o = site.origin();
  // The 2026 pages as their sites publish them: issue cards, and stories linking straight to articles.
  site.server().serve("/js2026/issues", read_test_data("layouts-2026/javascript-archive.html"));
  site.server().serve("/js2026/issues/812", read_test_data("layouts-2026/javascript-issue.html"));
  const std::vector<Story> javascript = {{"A tour of the event loop", o + "/story/article"},
                                         {"Watch: modules in ten minutes", o + "/story/video"},
                                         {"A picture story", o + "/story/empty"},
                                         {"This story has gone away", o + "/story/missing"},
                                         {"A relative link", "/story/relative"},
                                         {"Same story, \"second\" title", o + "/story/article"},
                                         {"Debounce or throttle? A field guide with code", o + "/story/debounce"}};
  const std::vector<Story> go = {{"Go generics, one year on", o + "/story/article"},
                                 {"Profiling a gopher's lunch", o + "/story/gopher"}};
  struct Case {
    // `variable` names the environment entry that points one newsletter at `site`, so the same
    // language can be run against several page layouts.
    std::string lang, variable, site;
    std::string spinner_line;
    std::vector<Story> stories;
  };
  const std::vector<Case> cases = {
      {"javascript", "PRESSBY_SITE_JAVASCRIPT", o + "/javascript", "\xe2\x88\x9a Fetching JavaScript news\n",
       javascript},
      {"javascript", "PRESSBY_SITE_JAVASCRIPT", o + "/javascript/old", "\xe2\x88\x9a Fetching JavaScript news\n",
       javascript},
      {"javascript",
       "PRESSBY_SITE_JAVASCRIPT",
       o + "/js2026",
       "\xe2\x88\x9a Fetching JavaScript news\n",
       {{"Temporal Is Now in Every Engine", "https://example.org/temporal-everywhere"},
        {"Bundler 5: Faster Cold Starts", "https://bundler.example.net/blog/v5"},
        {"Node.js 26 & the LTS Schedule", "https://example.com/node-26-lts"}}},
      // The advertisement card in front of the newest issue is passed over.
      {"go", "PRESSBY_SITE_GO", o + "/go", "\xe2\x88\x9a  Fetching Go news\n", go},
      {"go", "PRESSBY_SITE_GO", o + "/go/old", "\xe2\x88\x9a  Fetching Go news\n", go},
  };
  for (const auto& c : cases) {
    auto result = run_pressby({"list", c.lang}, site.env({{"NO_COLOR", "1"}, {c.variable, c.site}}));
    EXPECT_EQ(result.status, 0) << c.site << result.err;
    EXPECT_EQ(result.out, c.spinner_line + listing(c.stories, false)) << c.site;
    EXPECT_EQ(result.err, "") << c.site;
  }
}

TEST(ListCommand, ReadsTheRealRustArchiveAndIssue) {
  SiteFixture site;
  auto result = run_pressby({"list", "rust"}, site.env({{"NO_COLOR", "1"}}));
  ASSERT_EQ(result.status, 0) << result.err;
  // The stories of this issue are not spelled out here. The test settles for the spinner line at
  // the start, at least one link under /ext/ and the blank line that closes the last story.
  EXPECT_TRUE(result.out.starts_with("\xe2\x88\x9a  Fetching Rust news\n")) << result.out.substr(0, 200);
  EXPECT_NE(result.out.find("\n-> " + site.origin() + "/ext/"), std::string::npos);
  // Every story is three lines: title, arrow and link, blank.
  EXPECT_TRUE(result.out.ends_with("\n\n"));
}

TEST(ListCommand, StripsControlCharactersFromTitlesAndLinks) {
  SiteFixture site;
  // The archive's href "/issues/1" is fetched as /evil/issues/1: issue links are joined to the
  // configured site address and not to the root of the host.
  site.server().serve("/evil/issues", "<div class=\"issue\"><a href=\"/issues/1\">#1</a></div>");
  // The control characters are written as entities (&#27; and &#x1b; are Esc, &#7; is the bell),
  // so they come into being only when the HTML is decoded. Stripping therefore has to happen after
  // decoding.
  site.server().serve("/evil/issues/1",
                      "<p class=\"mainlink\"><a href=\"/x&#27;]0;owned&#7;\">Title &#x1b;[31mred</a></p>");
  auto result =
      run_pressby({"list", "go"}, site.env({{"NO_COLOR", "1"}, {"PRESSBY_SITE_GO", site.origin() + "/evil"}}));
  ASSERT_EQ(result.status, 0) << result.err;
  // NO_COLOR keeps the program's own colour sequences out, so an Esc found here would have come
  // from the page.
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.out.find('\x07'), std::string::npos);
}

// After the fatal line, a second line on standard error when the stop comes from a page's shape or
// from a site's bot check; no other stop has one.
TEST(ListCommand, AHintLineFollowsStopsOnPageShapesAndBotChecksOnly) {
  SiteFixture site;
  const std::string o = site.origin();
  site.server().serve("/refused/issues", "<p>Checking your browser</p>", "text/html", 403);
  site.server().serve("/gated/issues", "<div class=\"issue\"><a href=\"/issues/1\">#1</a></div>");
  site.server().serve("/gated/issues/1", "<p>Checking your browser</p>", "text/html", 503);
  // A bot check's page served as the issue with status 200: no story on it, which is no empty issue.
  site.server().serve("/blank/issues", "<div class=\"issue\"><a href=\"/issues/1\">#1</a></div>");
  site.server().serve("/blank/issues/1", "<p>Checking your browser</p>");
  const std::string layout_changed =
      " is not laid out the way pressby reads it; the newsletter may have changed its "
      "page layout\n";
  struct Case {
    std::string site;
    std::string message;  // in the fatal line
    std::string hint;     // the whole second line, or none
  };
  // The last two rows expect no hint: a 404 is not treated as a refusal, and a failed connection
  // has no status at all. Its message ends in a reason that is not spelled out, which is why the
  // fatal line is compared only by its start.
  const std::vector<Case> cases = {
      {o + "/broken", "failed to get first element url",
       "pressby: hint: the page " + o + "/broken/issues" + layout_changed},
      {o + "/blank", "No story found on the issue page",
       "pressby: hint: the page " + o + "/blank/issues/1" + layout_changed},
      {o + "/refused", "Failed to get response: " + o + "/refused/issues: status code 403",
       "pressby: hint: the site refused an automated request (status 403); opening " + o +
           "/refused/issues in a browser shows why\n"},
      {o + "/gated", "Failed to get response: " + o + "/gated/issues/1: status code 503",
       "pressby: hint: the site refused an automated request (status 503); opening " + o +
           "/gated/issues/1 in a browser shows why\n"},
      {o + "/nowhere", "Failed to get response: " + o + "/nowhere/issues: status code 404", ""},
      {"http://127.0.0.1:1", "Failed to get response: http://127.0.0.1:1/issues: ", ""},
  };
  for (const auto& c : cases) {
    auto result = run_pressby({"list", "go"}, site.env({{"PRESSBY_SITE_GO", c.site}}));
    EXPECT_EQ(result.status, 101) << c.site;
    EXPECT_EQ(result.out, "") << c.site;
    auto line_end = result.err.find('\n');
    // Without a line break, line_end + 1 would wrap to 0 and the hint would be compared with the
    // whole text, so the test stops here. When the break is the last character, substr() at the
    // very end gives "" and matches an empty hint.
    ASSERT_NE(line_end, std::string::npos) << result.err;
    EXPECT_TRUE(result.err.starts_with("pressby: fatal: " + c.message)) << result.err;
    EXPECT_EQ(result.err.substr(line_end + 1), c.hint) << c.site;
  }
  // Ends of other kinds print no hint either.
  auto invalid = run_pressby({"list", "cobol"}, site.env());
  EXPECT_EQ(invalid.status, 1);
  EXPECT_EQ(invalid.err, "");
}

TEST(ListCommand, ScrapeFailureIsAFatalStopWithStatus101) {
  SiteFixture site;
  // Here the archive page arrives but yields no issue link, while /nowhere below fails in the
  // download itself; both must end with the same status.
  auto broken = run_pressby({"list", "go"}, site.env({{"PRESSBY_SITE_GO", site.origin() + "/broken"}}));
  EXPECT_EQ(broken.status, 101);
  EXPECT_NE(broken.err.find("failed to get first element url"), std::string::npos) << broken.err;

  auto missing = run_pressby({"list", "go"}, site.env({{"PRESSBY_SITE_GO", site.origin() + "/nowhere"}}));
  EXPECT_EQ(missing.status, 101);
  EXPECT_NE(missing.err.find("Failed to get response"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace pressby::testing
