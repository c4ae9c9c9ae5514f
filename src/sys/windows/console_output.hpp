#pragma once
// Standard output and error when they are the Windows console. The console takes the program's escape
// sequences itself (Windows 10 and later, in its escape-sequence mode), or they are carried out through
// its own calls (sys/console/console_calls): PRESSBY_CONSOLE=vt or =calls chooses
// (sys/console/console_way), and otherwise the console's answer to the escape-sequence mode does. Text
// goes out as UTF-16, whatever the console's code page.
#include <windows.h>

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

// The size of the window of the console screen `screen`; nothing when it is not one.
std::optional<ConsoleSize> window_size(HANDLE screen);

// Sets the output up now rather than on the first write (an opened Console does, so the control handler
// is in place before raw mode).
void set_up_console_output();

// Puts back what the output changed (the mode, the code page, the second screen, colours, the cursor),
// once, without waiting for a write in progress: for the control handler.
void restore_console_output_now() noexcept;

// The control handler (console.cpp): Ctrl-C in raw mode handed to the input as a key; otherwise input and
// output put back before the system ends the program. Registered when the output is set up.
BOOL WINAPI on_console_event(DWORD event);

}  // namespace pressby::sys::windows
