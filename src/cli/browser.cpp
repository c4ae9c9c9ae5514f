#include "cli/browser.hpp"

#include <array>
#include <optional>
#include <utility>

#include "base/ascii.hpp"
#include "core/text.hpp"
#include "sys/process.hpp"

namespace pressby {
namespace {

constexpr bool is_word_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Splits one entry into words. POSIX: as the shell's tokenizer does, with quotes removed and nothing
// expanded. Windows: double quotes only, backslashes kept as they are.
std::expected<std::vector<std::string>, std::string> split_words(std::string_view entry, BrowserSyntax syntax) {
  const bool posix = syntax == BrowserSyntax::Posix;
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;  // an empty pair of quotes is a word too
  for (std::size_t i = 0; i < entry.size(); ++i) {
    const char c = entry[i];
    if (is_word_blank(c)) {
      if (in_word) words.push_back(std::exchange(word, {}));
      in_word = false;
      continue;
    }
    in_word = true;
    if (posix && c == '\\') {
      if (i + 1 == entry.size()) {
        word += c;  // nothing left to escape: the backslash stays
      } else if (entry[++i] != '\n') {
        word += entry[i];
      }
    } else if (posix && c == '\'') {
      const std::size_t close = entry.find('\'', i + 1);
      if (close == std::string_view::npos) return std::unexpected(std::string("a quote is not closed"));
      word += entry.substr(i + 1, close - i - 1);
      i = close;
    } else if (c == '"') {
      std::size_t j = i + 1;
      for (; j < entry.size() && entry[j] != '"'; ++j) {
        // Inside double quotes a POSIX backslash escapes only what the shell would expand or end on.
        if (posix && entry[j] == '\\' && j + 1 < entry.size() &&
            std::string_view("$`\"\\\n").find(entry[j + 1]) != std::string_view::npos) {
          ++j;
          if (entry[j] == '\n') continue;
        }
        word += entry[j];
      }
      if (j == entry.size()) return std::unexpected(std::string("a quote is not closed"));
      i = j;
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

// A word with its markers replaced; `placed` is set when it held the link.
std::string substitute(std::string_view word, std::string_view link, bool& placed) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '%' || i + 1 == word.size()) {
      out += word[i];
      continue;
    }
    switch (word[i + 1]) {
      case 's':
        out += link;
        placed = true;
        break;
      case '%':
        out += '%';
        break;
      case 'c':
        out += ':';
        break;
      default:
        out += word[i];
        continue;  // any other percent sign stays, with what follows it
    }
    ++i;
  }
  return out;
}

// Why no entry started, each entry named: "BROWSER entry "<entry>": <reason>", joined with "; ".
void add_failure(std::string& failures, std::string_view entry, std::string_view reason) {
  if (!failures.empty()) failures += "; ";
  failures += "BROWSER entry \"";
  failures += one_line(entry);
  failures += "\": ";
  failures += one_line(reason);
}

// Starts one command: a console browser in the foreground (waited for), any other detached. The reason
// when it did not start.
std::expected<void, std::string> start_command(std::vector<std::string> argv, const Context& context) {
  const std::string program = argv.front();
  auto found = sys::find_program(program, context.env.get("PATH"));
  if (!found) return std::unexpected(program + " not found");
  argv.front() = *found;
  if (is_console_browser(program)) {
    // Its exit status is the browser's own business: it ran, and the user saw whatever it said.
    if (auto ran = sys::run_in_foreground(argv); !ran)
      return std::unexpected(program + " did not start: " + ran.error());
    return {};
  }
  if (auto started = sys::start_detached(argv); !started) {
    return std::unexpected(program + " did not start: " + started.error());
  }
  return {};
}

// The system's opener, when BROWSER names nothing.
std::expected<void, Error> open_with_system_opener(std::string_view link, const Context& context) {
  auto found = sys::find_link_opener(context.env.get("PATH"));
  if (!found) return std::unexpected(Error{"failed to get default browser"});
  const std::string& command = *found;
  if (to_valid_utf8(command) != command) {
    return std::unexpected(Error{"The default web browser command contains invalid unicode characters"});
  }
  // A link that starts with a dash would be read as an option by the browser command.
  if (link.starts_with('-')) return std::unexpected(Error{"invalid command"});
  // The system's opener is started its own way (a Windows command line takes the link in place of its "%1").
  if (!sys::start_link_opener(command, link)) return std::unexpected(Error{"invalid command"});
  return {};
}

}  // namespace

std::vector<BrowserCommand> browser_commands(std::string_view value, std::string_view link, BrowserSyntax syntax) {
  const char separator = syntax == BrowserSyntax::Posix ? ':' : ';';
  std::vector<BrowserCommand> commands;
  while (true) {
    const std::size_t end = value.find(separator);
    const std::string_view entry = value.substr(0, end);
    auto words = split_words(entry, syntax);
    if (!words) {
      commands.push_back({std::string(entry), std::unexpected(words.error())});
    } else if (!words->empty()) {
      bool placed = false;
      std::vector<std::string> argv;
      for (const auto& word : *words) argv.push_back(substitute(word, link, placed));
      if (!placed) argv.emplace_back(link);
      commands.push_back({std::string(entry), std::move(argv)});
    }
    if (end == std::string_view::npos) break;
    value.remove_prefix(end + 1);
  }
  return commands;
}

bool is_console_browser(std::string_view program) {
  static constexpr std::array<std::string_view, 8> kConsoleBrowsers = {"w3m",    "lynx",        "links",  "links2",
                                                                       "elinks", "www-browser", "browsh", "carbonyl"};
  std::string_view name = program.substr(program.find_last_of("/\\") + 1);
  if (name.size() > 4 && base::equals_ignoring_ascii_case(name.substr(name.size() - 4), ".exe")) {
    name.remove_suffix(4);
  }
  for (std::string_view browser : kConsoleBrowsers) {
    if (base::equals_ignoring_ascii_case(name, browser)) return true;
  }
  return false;
}

std::expected<void, Error> open_in_browser(std::string_view link, const Context& context) {
  const BrowserSyntax syntax = sys::environment_list_separator() == ';' ? BrowserSyntax::Windows : BrowserSyntax::Posix;
  std::vector<BrowserCommand> commands;
  if (context.settings.browser) commands = browser_commands(*context.settings.browser, link, syntax);
  if (commands.empty()) return open_with_system_opener(link, context);

  if (to_valid_utf8(*context.settings.browser) != *context.settings.browser) {
    return std::unexpected(Error{"The default web browser command contains invalid unicode characters"});
  }
  if (link.starts_with('-')) return std::unexpected(Error{"invalid command"});
  std::string failures;
  for (auto& command : commands) {
    if (!command.argv) {
      add_failure(failures, command.entry, command.argv.error());
      continue;
    }
    auto started = start_command(std::move(*command.argv), context);
    if (started) return {};
    add_failure(failures, command.entry, started.error());
  }
  return std::unexpected(Error{failures});
}

}  // namespace pressby
