#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cli/story.hpp"
#include "support/loopback_server.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using testing::TempDir;

TEST(YoutubeRule, MatchesTheFinalAddressWithTheHostInLowerCase) {
  struct Case {
    std::string_view url;
    bool youtube;
  };
  const Case cases[] = {
      {"https://www.youtube.com/watch?v=1", true}, {"https://www.YouTube.com/watch?v=1", true},
      {"https://example.org/YouTube/talk", false}, {"https://example.org/youtube/talk", true},
      {"https://example.org/?from=youtube", true}, {"https://youtu.be/abc", false},
      {"http://127.0.0.1:8080/story/1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_youtube_address(c.url), c.youtube) << c.url;
}

class Browser : public ::testing::Test {
 protected:
  Context context_with(Env env) { return Context::from_env(std::move(env), false); }

  // The browser runs detached: its log is there once it has written it, and holds only that line.
  void expect_log(const std::string& line) {
    ASSERT_TRUE(testing::wait_for_file(log_, line));
    EXPECT_EQ(testing::read_file(log_), line);
  }

  std::string recording_browser() {
    std::string path = dir_.write("browser.sh", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" + log_ + "'\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }

  TempDir dir_;
  std::string log_ = dir_.path() + "/log";
};

TEST_F(Browser, RunsTheBrowserCommandWithTheLinkAsItsOnlyArgument) {
  auto context = context_with({{"BROWSER", recording_browser()}});
  const std::string link = "https://example.org/a b;$(touch x)&c";
  ASSERT_TRUE(open_in_browser(link, context));
  expect_log("1|" + link + "\n");
}

TEST_F(Browser, FallsBackToXdgOpenFromThePath) {
  std::string opener = dir_.write("bin/xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" + log_ + "'\n");
  ::chmod(opener.c_str(), 0755);
  auto context = context_with({{"PATH", dir_.path() + "/bin"}});
  ASSERT_TRUE(open_in_browser("https://example.org/", context));
  expect_log("1|https://example.org/\n");
}

TEST_F(Browser, ReportsTheLauncherFailures) {
  struct Case {
    Env env;
    std::string link;
    std::string error;
  };
  const Case cases[] = {
      {{{"PATH", dir_.path() + "/empty"}}, "https://example.org/", "failed to get default browser"},
      {{{"BROWSER", "brows\xff"}},
       "https://example.org/",
       "The default web browser command contains invalid unicode characters"},
      {{{"BROWSER", dir_.path() + "/no-such-browser"}}, "https://example.org/", "invalid command"},
      {{{"BROWSER", recording_browser()}}, "--remote-debugging-port=1", "invalid command"},
  };
  for (const auto& c : cases) {
    auto result = open_in_browser(c.link, context_with(c.env));
    ASSERT_FALSE(result) << c.error;
    EXPECT_EQ(result.error().description, c.error);
  }
}

}  // namespace
}  // namespace pressby
