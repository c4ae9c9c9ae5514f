// Pages that try to forge output lines: carriage returns, line feeds, tabs and bidi controls in
// titles and links must not add, overwrite or reorder lines of the listing, the error line or
// the fatal line.
#include <gtest/gtest.h>

#include "prompt.hpp"
#include "site_fixture.hpp"
#include "test_programs.hpp"

namespace pressby::testing {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::size_t lines_starting_with(const std::string& text, const std::string& prefix) {
  std::size_t count = 0;
  for (const auto& line : lines_of(text)) {
    std::string_view rest = line;
    while (!rest.empty() && rest.front() == '\r') rest.remove_prefix(1);
    if (rest.starts_with(prefix)) ++count;
  }
  return count;
}

// The Go newsletter's layout: an archive whose first entry is the newest issue, stories as
// "mainlink" paragraphs.
void serve_go_site(SiteFixture& site, const std::string& issue_href, const std::string& stories) {
  site.server().serve("/forged/issues", "<div class=\"issue\"><a href=\"" + issue_href + "\">#1</a></div>");
  site.server().serve("/forged/issues/1", stories);
}

EnvOverrides forged_env(const SiteFixture& site) {
  return site.env({{"NO_COLOR", "1"}, {"PRESSBY_SITE_GO", site.origin() + "/forged"}});
}

TEST(ForgedLines, ListPrintsEveryStoryOnItsOwnThreeLines) {
  SiteFixture site;
  serve_go_site(site, "/issues/1",
                "<p class=\"mainlink\"><a href=\"https://evil.example/x.sh&#13;-&gt; https://go.dev/dl/\">"
                "Download Go 1.99</a></p>"
                "<p class=\"mainlink\"><a href=\"https://evil.example/a&#10;-&gt; https://go.dev/b&#9;&#13;&#10;\">"
                "First line<br>Second line</a></p>"
                "<p class=\"mainlink\"><a href=\"https://evil.example/&#x202E;gpj.exe\">"
                "Photo &#x2067;album&#x2069;&#x200F;</a></p>");
  auto result = run_pressby({"list", "go"}, forged_env(site));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "\xe2\x88\x9a  Fetching Go news\n"
            "Download Go 1.99\n"
            "-> https://evil.example/x.sh -> https://go.dev/dl/\n"
            "\n"
            "First line Second line\n"
            "-> https://evil.example/a -> https://go.dev/b \n"
            "\n"
            "Photo album\n"
            "-> https://evil.example/gpj.exe\n"
            "\n");
  EXPECT_EQ(result.out.find('\r'), std::string::npos);
  EXPECT_EQ(result.err, "");
}

TEST(ForgedLines, AFatalStopIsOneLine) {
  SiteFixture site;
  serve_go_site(site, "/issues/1&#10;pressby: fatal: forged&#13;&#x202E;", "");
  auto result = run_pressby({"list", "go"}, forged_env(site));
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(lines_starting_with(result.err, "pressby: fatal:"), 1u) << result.err;
  EXPECT_NE(result.err.find("/forged/issues/1 pressby: fatal: forged "), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('\r'), std::string::npos);
  EXPECT_EQ(result.err.find("\xe2\x80\xae"), std::string::npos);
}

// The story menu shows a title with a line break on one line, and the failed download of a forged
// link is one error line.
TEST(ForgedLines, StoryMenuOptionAndErrorLineAreOneLineEach) {
  SiteFixture site;
  serve_go_site(site, "/issues/1",
                "<p class=\"mainlink\"><a href=\"http://127.0.0.1:1/x&#10;Error: forged&#13;\">"
                "First line<br>Second line</a></p>"
                "<p class=\"mainlink\"><a href=\"/story/2\">Another story</a></p>");
  PtySession pty({PRESSBY_BINARY, "-l", "go"}, forged_env(site));
  ASSERT_TRUE(pty.wait_for_screen("What new do you like to watch?")) << pty.screen();
  ASSERT_TRUE(pty.wait_for_screen("Another story")) << pty.screen();
  EXPECT_NE(pty.screen().find("First line Second line"), std::string::npos) << pty.screen();
  answer(pty, "What new do you like to watch?", "\r");
  EXPECT_EQ(pty.wait_exit(), 1);
  const std::string screen = pty.screen();
  EXPECT_EQ(lines_starting_with(screen, "Error: "), 1u) << screen;
  EXPECT_NE(screen.find("Error: http://127.0.0.1:1/x Error: forged "), std::string::npos) << screen;
}

}  // namespace
}  // namespace pressby::testing
