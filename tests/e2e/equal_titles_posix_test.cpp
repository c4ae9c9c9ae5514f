// Two records with the same title are two answers: the real binary in a pseudo-terminal, choosing
// the second of two equal titles in the story menu and in the archive menu, opens the second.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "prompt.hpp"
#include "support/http_server.hpp"
#include "support/pty_session.hpp"
#include "support/scoped.hpp"
#include "test_programs.hpp"

namespace pressby::testing {
namespace {

const std::string kEnter = "\r";
const std::string kDown = "\x1b[B";
const std::string kEsc = "\x1b";

// A JavaScript Weekly whose archive lists two issues titled alike and whose issues each list two
// stories titled alike; every story link is absolute, on this server.
class EqualTitles : public ::testing::Test {
 protected:
  EqualTitles() {
    server_.serve("/js/issues",
                  "<div class=\"issue\"><a href=\"/issues/1\">#1</a> Same week</div>"
                  "<div class=\"issue\"><a href=\"/issues/2\">#2</a> Same week</div>");
    add_issue("/js/issues/1", "From issue one");
    add_issue("/js/issues/2", "From issue two");
    server_.serve("/story/first", "<p>The first story.</p>");
    server_.serve("/story/second", "<p>The second story.</p>");
    browser_log_ = home_.path() + "/browser.log";
    browser_ = home_.write("browser.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + browser_log_ + "'\n");
    ::chmod(browser_.c_str(), 0755);
  }

  // Two stories with the same title, `/story/first` then `/story/second`, under a heading that tells
  // the issues apart.
  void add_issue(const std::string& path, const std::string& heading) {
    server_.get(path, [this, heading](const RecordedRequest&, Reply& response) {
      response.set_content("<h1>" + heading + "</h1>" + "<p class=\"mainlink\"><a href=\"" +
                               server_.url("/story/first") + "\">" + heading + ": same story</a></p>" +
                               "<p class=\"mainlink\"><a href=\"" + server_.url("/story/second") + "\">" + heading +
                               ": same story</a></p>",
                           "text/html; charset=utf-8");
    });
  }

  std::unique_ptr<PtySession> start(std::vector<std::string> args) {
    args.insert(args.begin(), PRESSBY_BINARY);
    EnvOverrides env{{"PRESSBY_SITE_JAVASCRIPT", server_.url("/js")},
                     {"HOME", home_.path()},
                     {"BROWSER", browser_},
                     {"NO_COLOR", std::nullopt},
                     {"CLICOLOR", std::nullopt},
                     {"CLICOLOR_FORCE", std::nullopt},
                     {"WT_SESSION", std::nullopt}};
    return std::make_unique<PtySession>(args, env);
  }

  // The browser is started, not waited for: its log is read once its line has arrived.
  std::string browser_log() const {
    (void)wait_for_file(browser_log_, "\n");
    try {
      return read_file(browser_log_);
    } catch (...) {
      return "";
    }
  }

  // Paths of the GET requests the server saw, in order.
  std::vector<std::string> requested() const {
    std::vector<std::string> paths;
    for (const auto& request : server_.requests()) paths.push_back(request.path);
    return paths;
  }

  HttpServer server_;
  TempDir home_;
  std::string browser_log_;
  std::string browser_;
};

TEST_F(EqualTitles, SecondOfTwoEqualStoryTitlesOpensTheSecondStory) {
  auto pty = start({"today", "-l", "js"});
  // Both options drawn: the second one stands below the highlighted first.
  ASSERT_TRUE(pty->wait_until([](const std::string& screen) {
    std::size_t first = screen.find("From issue one: same story");
    return first != std::string::npos && screen.find("From issue one: same story", first + 1) != std::string::npos;
  })) << pty->screen();
  pty->send(kDown + kEnter);
  answer(*pty, "What view do you like to do?", kEnter);      // Web
  answer(*pty, "Do you want to search more news?", kEnter);  // No
  EXPECT_EQ(pty->wait_exit(), 0) << pty->screen();
  EXPECT_EQ(browser_log(), server_.url("/story/second") + "\n");
  EXPECT_NE(pty->screen().find("Novelty link: " + server_.url("/story/second")), std::string::npos) << pty->screen();
  const auto paths = requested();
  EXPECT_NE(std::ranges::find(paths, "/story/second"), paths.end());
  EXPECT_EQ(std::ranges::find(paths, "/story/first"), paths.end());
}

TEST_F(EqualTitles, SecondOfTwoEqualIssueTitlesOpensTheSecondIssue) {
  auto pty = start({"-a"});
  answer(*pty, "Which language do you want to check news?", kEnter);  // JavaScript
  ASSERT_TRUE(pty->wait_until([](const std::string& screen) {
    std::size_t first = screen.find("Same week");
    return first != std::string::npos && screen.find("Same week", first + 1) != std::string::npos;
  })) << pty->screen();
  pty->send(kDown + kEnter);
  ASSERT_TRUE(pty->wait_for_screen("From issue two: same story")) << pty->screen();
  pty->send(kEsc);
  EXPECT_EQ(pty->wait_exit(), 1) << pty->screen();
  EXPECT_EQ(pty->screen().find("From issue one"), std::string::npos) << pty->screen();
  EXPECT_NE(pty->screen().find("Operation cancelled: No new provided"), std::string::npos) << pty->screen();
  const auto paths = requested();
  EXPECT_NE(std::ranges::find(paths, "/js/issues/2"), paths.end());
  EXPECT_EQ(std::ranges::find(paths, "/js/issues/1"), paths.end());
}

}  // namespace
}  // namespace pressby::testing
