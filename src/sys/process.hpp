#pragma once
// Starting other programs.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pressby::sys {

// The separator of lists of programs and folders in the environment (PATH, BROWSER): ':' on POSIX
// systems, ';' on Windows, where ':' follows every drive letter.
char environment_list_separator();

// Where the program `name` is: a name with a folder in it is checked as it stands, a bare name is looked
// up along `search_path` (the PATH variable; the system's default list when it is unset). On Windows
// the system's own search for a program to start (its folder, the system folders, PATH, ".exe" added
// when the name has no extension); `search_path` is not used there. Nothing when it is not there.
std::optional<std::string> find_program(std::string_view name, const std::optional<std::string>& search_path);

// Starts `argv[0]` with the arguments as given, without a shell, and does not wait for it: it outlives
// the program and its output goes nowhere. A program name without a path is looked up on PATH. When it
// did not start, the system's reason.
std::expected<void, std::string> start_detached(const std::vector<std::string>& argv);

// Runs `argv[0]` with the arguments as given, without a shell, on the program's terminal (the console
// on Windows) in the foreground, and waits until it ends: a program that draws on the terminal and
// reads its keys, such as a console browser. Meanwhile Ctrl-C and Ctrl-\ reach only that program.
// However it ends, the terminal is given back: its settings as they were, and its screen as after the
// program's own reader (the main screen, the cursor shown, mouse reporting, bracketed paste and
// application keys off). Its exit status, or why it did not run ("no terminal" when the program has none).
std::expected<int, std::string> run_in_foreground(const std::vector<std::string>& argv);

// What the system runs to open a link in the user's browser. On POSIX systems a program (xdg-open; open
// on macOS) searched along `search_path` (the PATH variable; the system's default list when it is unset).
// On Windows the command line registered for web links (the http scheme's open command), as the
// registry holds it, "%1" and all; `search_path` is not used. Nothing when there is none. The text is
// the system's: a Windows command holding unpaired surrogates comes back as text that is not valid UTF-8.
std::optional<std::string> find_link_opener(const std::optional<std::string>& search_path);

// Starts what find_link_opener found with `link`, without waiting for it. A POSIX program gets the link
// as its one argument; a Windows command line gets the link in place of its "%1" (or "%L"), or at its
// end when it has neither. True when it started.
bool start_link_opener(const std::string& opener, std::string_view link);

}  // namespace pressby::sys
