// The run's history keeper reads its place and makes its file only once a command records, and never
// while history is off.
#include "cli/history.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "support/scoped.hpp"

namespace pressby {
namespace {

// Every file and folder made under `root`.
std::size_t entries_under(const std::string& root) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::recursive_directory_iterator(root)) ++n;
  return n;
}

TEST(HistoryKeeper, MakesItsFileOnlyWhenACommandRecordsAndNeverWhileHistoryIsOff) {
  struct Case {
    std::string name;
    std::string history_variable;  // PRESSBY_HISTORY; empty: unset
    std::string config;            // the configuration file; empty: none
    bool on;
  };
  const std::vector<Case> cases = {
      {"on", "", "", true},
      {"off by the variable", "off", "", false},
      {"off in the configuration file", "", "{\"history\": false}", false},
  };
  const Issue issue{.title = "Go Weekly 1", .link = "https://golangweekly.com/issues/1"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir home;
    if (!c.config.empty()) home.write(".config/pressby.json", c.config);
    Env env{{"HOME", home.path()}};
    if (!c.history_variable.empty()) env.set("PRESSBY_HISTORY", c.history_variable);
    const std::size_t before = entries_under(home.path());

    const Context context = Context::from_env(env, false);
    HistoryKeeper keeper = HistoryKeeper::from_env(context.env, context.settings.history);
    EXPECT_EQ(entries_under(home.path()), before);
    keeper.record_issues(Lang::Go, std::span(&issue, 1));
    EXPECT_EQ(keeper.enabled(), c.on);
    EXPECT_EQ(entries_under(home.path()) > before, c.on);
    EXPECT_EQ(keeper.store() != nullptr, c.on);
  }
}

}  // namespace
}  // namespace pressby
