// Starting the browser for real: recording scripts stand in for browsers.
#include "cli/browser.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "support/bounded_child.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using testing::TempDir;

// Each test gets its own fixture object, and with it its own folder and log, so no test reads what
// another's browser wrote.
class Browser : public ::testing::Test {
 protected:
  Context context_with(Env env) { return Context::from_env(std::move(env), false); }

  // The browser runs detached: its log is there once it has written it, and holds only that line.
  void expect_log(const std::string& line) {
    // A failed ASSERT leaves only this helper, not the test that called it; the read below is then
    // skipped.
    ASSERT_TRUE(testing::wait_for_file(log_, line));
    EXPECT_EQ(testing::read_file(log_), line);
  }

  // A browser that writes its argument count and its arguments, one a line after the count.
  std::string recording_browser(const std::string& name = "browser.sh") {
    // The braces put both printf calls under one redirection, so the second adds to the count
    // instead of replacing it. The quoted "$@" keeps an argument with spaces on one line.
    std::string path =
        dir_.write(name, "#!/bin/sh\n{ printf '%s\\n' \"$#\"; printf '%s\\n' \"$@\"; } > '" + log_ + "'\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Must stay declared before log_, whose initialiser uses its path.
  TempDir dir_;
  std::string log_ = dir_.path() + "/log";
};

TEST_F(Browser, RunsTheBrowserCommandWithTheLinkAsItsOnlyArgument) {
  auto context = context_with({{"BROWSER", recording_browser()}});
  // A shell would split this link at the space and the semicolon and run the touch. A count of 1
  // and the unchanged text show that it reached the browser whole.
  const std::string link = "https://example.org/a b;$(touch x)&c";
  ASSERT_TRUE(open_in_browser(link, context));
  expect_log("1\n" + link + "\n");
}

TEST_F(Browser, TheFirstEntryThatStartsWinsWithItsArgumentsAndTheLinkInPlace) {
  const std::string browser = recording_browser("bin/my browser");
  // The first entry is not found, so the second runs; its quotes hold the space in the file name.
  // %s is filled in inside its argument and %% becomes one percent sign. The count of 2 shows that
  // the link is not appended as well.
  auto context = context_with({{"PATH", dir_.path() + "/bin"},
                               {"BROWSER", "no-such-browser:'" + browser + "' --new-tab=%s 100%%:never-tried"}});
  ASSERT_TRUE(open_in_browser("https://example.org/x y", context));
  expect_log("2\n--new-tab=https://example.org/x y\n100%\n");
}

TEST_F(Browser, AProgramNamedWithoutAFolderIsLookedUpOnThePath) {
  recording_browser("bin/firefox");
  // Nothing creates the first folder, so the search has to go on to the second.
  auto context = context_with({{"PATH", dir_.path() + "/empty:" + dir_.path() + "/bin"}, {"BROWSER", "firefox %s"}});
  ASSERT_TRUE(open_in_browser("https://example.org/", context));
  expect_log("1\nhttps://example.org/\n");
}

TEST_F(Browser, FallsBackToXdgOpenFromThePath) {
  std::string opener = dir_.write("bin/xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" + log_ + "'\n");
  ::chmod(opener.c_str(), 0755);
  // An empty value and one made of separators alone both hold no entry, which is what brings in
  // xdg-open.
  for (const char* browser : {"", "::"}) {
    // Both rounds expect the same line, so a log left from the first would satisfy the second
    // before its browser had run.
    std::remove(log_.c_str());
    auto context = context_with({{"PATH", dir_.path() + "/bin"}, {"BROWSER", browser}});
    ASSERT_TRUE(open_in_browser("https://example.org/", context)) << browser;
    expect_log("1|https://example.org/\n");
  }
}

TEST_F(Browser, ReportsTheLauncherFailures) {
  const std::string missing = dir_.path() + "/no-such-browser";
  // Written without execute permission, so the search of the PATH reports it as not found although
  // the file is there.
  dir_.write("plain.txt", "not a program");
  struct Case {
    Env env;
    std::string link;
    std::string error;
  };
  // A link that starts with a dash is refused even with a working browser, which could take it for
  // an option. In the last case both entries fail, and their reasons are joined in order with a
  // semicolon.
  const Case cases[] = {
      {{{"PATH", dir_.path() + "/empty"}}, "https://example.org/", "failed to get default browser"},
      {{{"BROWSER", "brows\xff"}},
       "https://example.org/",
       "The default web browser command contains invalid unicode characters"},
      {{{"BROWSER", missing}}, "https://example.org/", "BROWSER entry \"" + missing + "\": " + missing + " not found"},
      {{{"BROWSER", recording_browser()}}, "--remote-debugging-port=1", "invalid command"},
      {{{"PATH", dir_.path() + "/empty"}, {"BROWSER", "firefox --new"}},
       "https://example.org/",
       "BROWSER entry \"firefox --new\": firefox not found"},
      {{{"PATH", dir_.path()}, {"BROWSER", "plain.txt:w3m 'x:"}},
       "https://example.org/",
       "BROWSER entry \"plain.txt\": plain.txt not found; BROWSER entry \"w3m 'x\": a quote is not closed"},
  };
  for (const auto& c : cases) {
    auto result = open_in_browser(c.link, context_with(c.env));
    ASSERT_FALSE(result) << c.error;
    EXPECT_EQ(result.error().description, c.error);
  }
}

// Over a pipe or a service manager there is no terminal for a console browser: the next entry is tried.
TEST_F(Browser, AConsoleBrowserWithoutATerminalGivesWayToTheNextEntry) {
  const std::string w3m = dir_.write("bin/w3m", "#!/bin/sh\necho ran > '" + dir_.path() + "/w3m.log'\n");
  ::chmod(w3m.c_str(), 0755);
  const std::string browser = recording_browser();
  // The missing terminal needs a process of its own. The child reports through its exit status, 3
  // or 4 naming the call that went wrong, and through its output.
  auto outcome = testing::run_in_child(
      [&] {
        // The same console browser twice leaves no entry to fall back on, so the error carries the
        // reason twice.
        auto result = open_in_browser("https://example.org/", context_with({{"BROWSER", w3m + ":" + w3m}}));
        if (result) _exit(3);
        std::printf("%s\n", result.error().description.c_str());
        if (!open_in_browser("https://example.org/", context_with({{"BROWSER", w3m + ":" + browser}}))) _exit(4);
      },
      {.without_console = true});
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  const std::string reason = "BROWSER entry \"" + w3m + "\": " + w3m + " did not start: no terminal";
  EXPECT_EQ(outcome.output, reason + "; " + reason + "\n");
  expect_log("1\nhttps://example.org/\n");
  // The script would have left this file had it been started, so its absence shows that the entry
  // was passed over, not run and failed.
  EXPECT_NE(::access((dir_.path() + "/w3m.log").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace pressby
