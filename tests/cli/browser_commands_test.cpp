// How a BROWSER value becomes the commands that are run: pure, so it runs under wine too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/browser.hpp"

namespace pressby {
namespace {

constexpr std::string_view kLink = "https://example.org/a b?x=1&y='2'";

// One command as text: the entry, then each argument in brackets, or the reason after a bang.
std::string shown(const BrowserCommand& command) {
  std::string out = command.entry + " =>";
  if (!command.argv) return out + " !" + command.argv.error();
  for (const auto& arg : *command.argv) out += " [" + arg + "]";
  return out;
}

std::vector<std::string> shown(const std::vector<BrowserCommand>& commands) {
  std::vector<std::string> out;
  for (const auto& command : commands) out.push_back(shown(command));
  return out;
}

TEST(BrowserCommands, EachEntryBecomesTheArgumentsItRuns) {
  const std::string link(kLink);
  struct Case {
    BrowserSyntax syntax;
    std::string value;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      // One program: the link is its last argument, one argument whatever it holds.
      {BrowserSyntax::Posix, "firefox", {"firefox => [firefox] [" + link + "]"}},
      {BrowserSyntax::Posix, "/usr/bin/firefox", {"/usr/bin/firefox => [/usr/bin/firefox] [" + link + "]"}},
      // A list, empty entries (and blank ones) left out, order kept.
      {BrowserSyntax::Posix,
       ":w3m::firefox: :",
       {"w3m => [w3m] [" + link + "]", "firefox => [firefox] [" + link + "]"}},
      {BrowserSyntax::Posix, "", {}},
      // Arguments, and %s where the link goes: nothing appended then.
      {BrowserSyntax::Posix,
       "firefox --new-tab %s --private",
       {"firefox --new-tab %s --private => [firefox] [--new-tab] [" + link + "] [--private]"}},
      {BrowserSyntax::Posix, "chromium --app=%s", {"chromium --app=%s => [chromium] [--app=" + link + "]"}},
      {BrowserSyntax::Posix, "open %s %s", {"open %s %s => [open] [" + link + "] [" + link + "]"}},
      // %% is a percent sign, %c a colon (which the list syntax cannot hold), others stay as written.
      {BrowserSyntax::Posix,
       "echo 100%% %c8080 %d %",
       {"echo 100%% %c8080 %d % => [echo] [100%] [:8080] [%d] [%] [" + link + "]"}},
      {BrowserSyntax::Posix, "b %%s", {"b %%s => [b] [%s] [" + link + "]"}},
      // Quotes and backslashes as the shell reads them; no expansion.
      {BrowserSyntax::Posix,
       "'/opt/My Browser/run' \"two words\" a\\ b '$HOME' \"$HOME\" `id`",
       {"'/opt/My Browser/run' \"two words\" a\\ b '$HOME' \"$HOME\" `id` => [/opt/My Browser/run] [two words] [a b] "
        "[$HOME] [$HOME] [`id`] [" +
        link + "]"}},
      {BrowserSyntax::Posix,
       R"(p "a\"b\\c\d" 'x\y' '' "")",
       {R"(p "a\"b\\c\d" 'x\y' '' "" => [p] [a"b\c\d] [x\y] [] [] [)" + link + "]"}},
      {BrowserSyntax::Posix, "p '%s'", {"p '%s' => [p] [" + link + "]"}},
      {BrowserSyntax::Posix, "p x\\", {"p x\\ => [p] [x\\] [" + link + "]"}},
      // A quote left open is that entry's error; the next entry still counts.
      {BrowserSyntax::Posix,
       "firefox 'new:w3m",
       {"firefox 'new => !a quote is not closed", "w3m => [w3m] [" + link + "]"}},
      {BrowserSyntax::Posix, "p \"x", {"p \"x => !a quote is not closed"}},
      // Windows: ';' separates, a drive's colon stays, backslashes are path separators, double quotes group.
      {BrowserSyntax::Windows,
       R"(;C:\Tools\w3m.exe;"C:\Program Files\Mozilla Firefox\firefox.exe" -new-tab "%s";)",
       {R"(C:\Tools\w3m.exe => [C:\Tools\w3m.exe] [)" + link + "]",
        R"("C:\Program Files\Mozilla Firefox\firefox.exe" -new-tab "%s" => [C:\Program Files\Mozilla Firefox\firefox.exe] [-new-tab] [)" +
            link + "]"}},
      {BrowserSyntax::Windows,
       R"(\\server\share\browser.exe O'Neil %c:w3m)",
       {R"(\\server\share\browser.exe O'Neil %c:w3m => [\\server\share\browser.exe] [O'Neil] [::w3m] [)" + link + "]"}},
      {BrowserSyntax::Windows, R"("C:\no end)", {R"("C:\no end => !a quote is not closed)"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(browser_commands(c.value, link, c.syntax)), c.commands) << c.value;
  }
}

TEST(BrowserCommands, ConsoleBrowsersAreKnownByTheProgramsFileName) {
  struct Case {
    std::string_view program;
    bool console;
  };
  const Case cases[] = {
      {"w3m", true},
      {"/usr/bin/lynx", true},
      {"links", true},
      {"links2", true},
      {"elinks", true},
      {"/etc/alternatives/www-browser", true},
      {"browsh", true},
      {"carbonyl", true},
      {R"(C:\Tools\W3M.EXE)", true},
      {"firefox", false},
      {"/opt/w3m/firefox", false},
      {"w3m-wrapper", false},
      {"xdg-open", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_console_browser(c.program), c.console) << c.program;
}

}  // namespace
}  // namespace pressby
