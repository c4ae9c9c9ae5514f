/*
 * Chooses the output route by matching the setting without regard to ASCII case; an unknown value
 * counts as no setting.
 */
#include "sys/console/console_way.hpp"

#include "base/ascii.hpp"

namespace pressby::sys {
ConsoleWay choose_console_way(std::optional<std::string_view> setting, bool escape_mode_accepted) {
  if (setting && base::equals_ignoring_ascii_case(*setting, "calls")) return ConsoleWay::ConsoleCalls;
  // An explicit "vt" holds even when the console did not accept the mode.
  if (setting && base::equals_ignoring_ascii_case(*setting, "vt")) return ConsoleWay::EscapeSequences;
  return escape_mode_accepted ? ConsoleWay::EscapeSequences : ConsoleWay::ConsoleCalls;
}

bool wants_escape_mode(std::optional<std::string_view> setting) {
  return !(setting && base::equals_ignoring_ascii_case(*setting, "calls"));
}

}  // namespace pressby::sys
