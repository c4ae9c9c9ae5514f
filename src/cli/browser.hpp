#pragma once
// Handing a link to the user's browser: the commands of the BROWSER variable, else the system's opener.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.hpp"
#include "core/settings.hpp"

namespace pressby {

// How a BROWSER value is written. POSIX: entries separated by ':', words split as a POSIX shell splits
// them (blanks, single and double quotes, backslashes), without any expansion. Windows: entries
// separated by ';', double quotes group words and a backslash is an ordinary character, so
// "C:\Program Files\…\firefox.exe" needs no doubling.
enum class BrowserSyntax { Posix, Windows };

// One entry of BROWSER: its text as written (for messages) and the arguments it runs, the program first,
// or why it cannot run.
struct BrowserCommand {
  std::string entry;
  std::expected<std::vector<std::string>, std::string> argv;
};

// The commands of a BROWSER value, in order, empty entries left out. In each word "%s" becomes the link,
// "%%" a percent sign and "%c" a colon; an entry without "%s" gets the link as its last argument. The
// link is never split: the word that holds it stays one argument, whatever blanks or quotes it holds.
std::vector<BrowserCommand> browser_commands(std::string_view value, std::string_view link, BrowserSyntax syntax);

// Whether `program` (a name or a path, as written in BROWSER) is a browser that draws in the terminal
// (w3m, lynx, links, links2, elinks, www-browser, browsh, carbonyl; ".exe" and letter case aside).
bool is_console_browser(std::string_view program);

// Opens `link` in the browser. With BROWSER: its entries are tried in order and the first that starts
// wins; a console browser runs on the terminal and is waited for, any other is started and left running.
// Without it: the system's opener (xdg-open; on Windows the command registered for web links), not
// waited for. A link that starts with '-' is refused, since a browser would read it as an option.
std::expected<void, Error> open_in_browser(std::string_view link, const Context& context);

}  // namespace pressby
