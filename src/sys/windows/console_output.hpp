#pragma once
// Standard output and error when they are the Windows console. The console takes the program's escape
// sequences itself (Windows 10 and later, in its escape-sequence mode), or they are carried out through
// its own calls (sys/console_calls): PRESSBY_CONSOLE=vt or =calls chooses, and otherwise the console's
// answer to the escape-sequence mode does. Text goes out as UTF-16, whatever the console's code page.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "sys/console.hpp"
#include "sys/stdio.hpp"

namespace pressby::sys::windows {

// Writes `bytes` to the console behind `stream`, the one writer of it (the spinner's thread and the main
// thread take turns). Nothing when the stream is not a console: a pipe or a file takes the bytes as they
// are, from the caller.
std::optional<std::expected<void, std::string>> write_to_console(Stream stream, std::string_view bytes);

// The size of the window on the screen the console shows now (the reader's second screen while it is
// active); nothing when standard output is not a console.
std::optional<ConsoleSize> shown_window_size();

}  // namespace pressby::sys::windows
