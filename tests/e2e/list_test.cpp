/*
 * Runs the pressby binary's list command against a loopback newsletter site and compares its exit
 * status and both output streams. A SiteFixture made in each test serves the pages and builds the
 * environment that points the program there. Expected output is put together from spinner lines
 * and a table of stories, once plain and once coloured. Later tests point PRESSBY_SITE_GO at other
 * paths on that server, to feed the scraper hostile or unusable pages.
 */
#include <gtest/gtest.h>

#include "site_fixture.hpp"

namespace pressby::testing {
namespace {

struct Story {
  std::string title, link;
};

// Title T with link L gives "T\n-> L\n\n" when plain. With colour, the title and the arrow each
// get their own sequence and reset, while the link stays bare.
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
    std::string spinner_lines;
    std::vector<Story> stories;
  };
  // Spinner lines are compared byte for byte, so one or two blanks after the check mark matter.
  // That blank also ends the \x9a escape: an F directly behind it would be read as another hex
  // digit. The js stories show that a repeated link is kept and a relative one is printed
  // unresolved.
  const std::vector<Case> cases = {
      {"js",
       "\xe2\x88\x9a Fetching JavaScript news\n",
       {{"A tour of the event loop", o + "/story/article"},
        {"Watch: modules in ten minutes", o + "/story/video"},
        {"A picture story", o + "/story/empty"},
        {"This story has gone away", o + "/story/missing"},
        {"A relative link", "/story/relative"},
        {"Same story, \"second\" title", o + "/story/article"}}},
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

    // Forcing colour changes the stories only; the spinner lines are expected unchanged.
    auto colored = run_pressby({"list", c.lang}, site.env({{"CLICOLOR_FORCE", "1"}}));
    EXPECT_EQ(colored.status, 0) << c.lang;
    EXPECT_EQ(colored.out, c.spinner_lines + listing(c.stories, true)) << c.lang;
  }
}

TEST(ListCommand, ReadsTheRealRustArchiveAndIssue) {
  SiteFixture site;
  auto result = run_pressby({"list", "rust"}, site.env({{"NO_COLOR", "1"}}));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("\xe2\x88\x9a  Fetching Rust news\n")) << result.out.substr(0, 200);
  // The leading newline ties the arrow to the start of a line.
  EXPECT_NE(result.out.find("\n-> " + site.origin() + "/ext/"), std::string::npos);
  // Every story is three lines: title, arrow and link, blank.
  EXPECT_TRUE(result.out.ends_with("\n\n"));
}

TEST(ListCommand, StripsControlCharactersFromTitlesAndLinks) {
  SiteFixture site;
  site.server().serve("/evil/issues", "<div class=\"issue\"><a href=\"/issues/1\">#1</a></div>");
  // The control characters are written as character references (&#27; and &#x1b; are ESC, &#7; is
  // BEL), so they come into being only when the HTML is decoded.
  site.server().serve("/evil/issues/1",
                      "<p class=\"mainlink\"><a href=\"/x&#27;]0;owned&#7;\">Title &#x1b;[31mred</a></p>");
  // NO_COLOR keeps the program's own sequences out, so an ESC in the output could only come from
  // the page. The extra variables replace the fixture's defaults of the same name.
  auto result =
      run_pressby({"list", "go"}, site.env({{"NO_COLOR", "1"}, {"PRESSBY_SITE_GO", site.origin() + "/evil"}}));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.out.find('\x07'), std::string::npos);
}

TEST(ListCommand, ScrapeFailureIsAFatalStopWithStatus101) {
  SiteFixture site;
  // The archive page here is delivered, but its first issue holds no link; the second case fails
  // earlier, at the request itself.
  auto broken = run_pressby({"list", "go"}, site.env({{"PRESSBY_SITE_GO", site.origin() + "/broken"}}));
  EXPECT_EQ(broken.status, 101);
  EXPECT_NE(broken.err.find("failed to get first element url"), std::string::npos) << broken.err;

  auto missing = run_pressby({"list", "go"}, site.env({{"PRESSBY_SITE_GO", site.origin() + "/nowhere"}}));
  EXPECT_EQ(missing.status, 101);
  EXPECT_NE(missing.err.find("Failed to get response"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace pressby::testing
