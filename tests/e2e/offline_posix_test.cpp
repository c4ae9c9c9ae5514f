// Reading offline through the real binary: sync stores the newest JavaScript issue with its story
// pages, the site goes away, and --offline lists it and reads a story in the Terminal view as online;
// a newsletter never synced is one error line.
#include <gtest/gtest.h>

#include <optional>

#include "demo_site.hpp"
#include "prompt.hpp"
#include "support/http_server.hpp"
#include "support/process.hpp"
#include "support/pty_session.hpp"
#include "support/scoped.hpp"
#include "test_programs.hpp"

namespace pressby::testing {
namespace {

const std::string kEnter = "\r";

TEST(Offline, SyncThenTheSiteGoneThenEverythingReadsFromTheStore) {
  TempDir home;
  std::optional<HttpServer> site(std::in_place);
  demo::add_site_routes(
      *site, {.data_dir = std::string(PRESSBY_TEST_DATA) + "/site", .origin = [&site] { return site->origin(); }});
  const std::string origin = site->origin();
  EnvOverrides env;
  for (auto& [name, value] : demo::site_variables(origin)) env[name] = value;
  env["HOME"] = home.path();
  env["PRESSBY_SYNC_PAUSE_MS"] = "20";
  for (const char* name : {"NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "WT_SESSION", "XDG_STATE_HOME", "PRESSBY_OFFLINE",
                           "PRESSBY_PAGES", "PRESSBY_HISTORY"}) {
    env[name] = std::nullopt;
  }

  auto synced = run_pressby({"sync", "-l", "js", "--issues", "1"}, env);
  EXPECT_EQ(synced.status, 0) << synced.err;
  EXPECT_EQ(synced.out, "sync javascript: 1 new issues stored, 0 stored before\n");
  // The one story page the site does not have is named, and stops nothing.
  EXPECT_EQ(synced.err, "sync javascript: 1 of 5 story pages not stored: " + origin + "/story/missing\n");
  const auto online = run_pressby({"list", "js"}, env);
  ASSERT_EQ(online.status, 0) << online.err;
  site.reset();  // the site is gone: every request from here on would be refused

  const auto listed = run_pressby({"--offline", "list", "js"}, env);
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, online.out);
  EXPECT_EQ(listed.err, "");

  // Without --offline the refused archive request reads the stored copy, with one notice.
  const auto fallen_back = run_pressby({"list", "js"}, env);
  EXPECT_EQ(fallen_back.status, 0) << fallen_back.err;
  EXPECT_EQ(fallen_back.out, online.out);
  EXPECT_TRUE(
      fallen_back.err.starts_with("pressby: offline: the copy of " + origin + "/javascript/issues stored on 20"))
      << fallen_back.err;

  const auto missing = run_pressby({"--offline", "list", "rust"}, env);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Error: " + origin +
                             "/rust/blog/archives/index.html is not stored: run pressby sync, or read without "
                             "--offline\n");

  env["PRESSBY_OFFLINE"] = "1";
  PtySession pty({PRESSBY_BINARY, "today", "-l", "js"}, env);
  answer(pty, "What new do you like to watch?", "Debounce" + kEnter);
  answer(pty, "What view do you like to do?", "Term" + kEnter);
  ASSERT_TRUE(pty.wait_until_drawn([](const ScreenModel& screen) {
    return screen.alternate() && screen.text().find("Debounce or throttle?") != std::string::npos;
  })) << pty.screen();
  pty.send("q");
  ASSERT_TRUE(pty.wait_for_screen("Novelty link: " + origin + "/story/debounce"));
  answer(pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty.wait_exit(), 0);
}

}  // namespace
}  // namespace pressby::testing
