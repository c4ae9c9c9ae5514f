#pragma once
// Which way the program's output reaches a Windows console, chosen by the PRESSBY_CONSOLE variable and
// by whether the console took its escape-sequence mode. Portable, so it is tested everywhere.

#include <optional>
#include <string_view>

namespace pressby::sys {

// How output reaches a console: its own escape-sequence processing, or its own calls through the
// translator of sys/console/vt_commands.
enum class ConsoleWay { EscapeSequences, ConsoleCalls };

// PRESSBY_CONSOLE "calls" or "vt" chooses; otherwise escape sequences when the console accepted its
// escape-sequence mode, its own calls when it did not.
ConsoleWay choose_console_way(std::optional<std::string_view> setting, bool escape_mode_accepted);
// Whether the escape-sequence mode is worth asking for under `setting` ("calls" never asks).
bool wants_escape_mode(std::optional<std::string_view> setting);

}  // namespace pressby::sys
