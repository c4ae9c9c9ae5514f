#include "sys/console/console_way.hpp"

#include <algorithm>

namespace pressby::sys {
namespace {

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

ConsoleWay choose_console_way(std::optional<std::string_view> setting, bool escape_mode_accepted) {
  if (setting && ascii_equal_ignoring_case(*setting, "calls")) return ConsoleWay::ConsoleCalls;
  if (setting && ascii_equal_ignoring_case(*setting, "vt")) return ConsoleWay::EscapeSequences;
  return escape_mode_accepted ? ConsoleWay::EscapeSequences : ConsoleWay::ConsoleCalls;
}

bool wants_escape_mode(std::optional<std::string_view> setting) {
  return !(setting && ascii_equal_ignoring_case(*setting, "calls"));
}

}  // namespace pressby::sys
