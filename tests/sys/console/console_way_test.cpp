// The choice between the Windows console's escape-sequence mode and its own calls: the setting wins,
// and otherwise what the console accepted decides. Runs on Linux and under wine.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "sys/console/console_way.hpp"

namespace pressby::sys {
namespace {

TEST(ConsoleWay, TheSettingWinsAndOtherwiseTheConsoleDecides) {
  struct Case {
    std::optional<std::string_view> setting;
    bool accepted;
    ConsoleWay way;
    bool asks;
  };
  const Case cases[] = {
      {std::nullopt, true, ConsoleWay::EscapeSequences, true}, {std::nullopt, false, ConsoleWay::ConsoleCalls, true},
      {"calls", true, ConsoleWay::ConsoleCalls, false},        {"CALLS", true, ConsoleWay::ConsoleCalls, false},
      {"vt", false, ConsoleWay::EscapeSequences, true},        {"Vt", true, ConsoleWay::EscapeSequences, true},
      {"", true, ConsoleWay::EscapeSequences, true},           {"other", false, ConsoleWay::ConsoleCalls, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_console_way(c.setting, c.accepted), c.way) << c.setting.value_or("(unset)");
    EXPECT_EQ(wants_escape_mode(c.setting), c.asks) << c.setting.value_or("(unset)");
  }
}

}  // namespace
}  // namespace pressby::sys
