#pragma once
// The command line: its definition on CLI11 and the parse result the driver reads.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace pressby {

struct CommandLine {
  enum class Subcommand { None, List, Today, Search, Sync, Help };

  bool all = false;
  bool resume = false;
  bool show_version = false;  // -v (-V and --version are the parser's own flag, answered while parsing)
  bool support = false;
  bool offline = false;  // --offline: pages from the page store only, no request
  std::optional<std::string> lang;

  Subcommand subcommand = Subcommand::None;
  std::string list_language;
  std::optional<std::string> today_lang;   // the today subcommand's own -l/--lang
  bool today_resume = false;               // the today subcommand's own -r
  std::vector<std::string> search_words;   // the search subcommand's query, word by word
  std::optional<std::string> search_lang;  // the search subcommand's own -l/--lang
  std::optional<std::string> sync_lang;    // the sync subcommand's own -l/--lang
  int sync_issues = 10;                    // the sync subcommand's --issues
  bool sync_no_pages = false;              // the sync subcommand's --no-pages
  std::string help_topic;                  // "help <subcommand>"; empty for the command's own help
};

// Declares the whole command on `app` and binds its results to `into`.
void define_command(CLI::App& app, CommandLine& into);

// Parses the process arguments with `app` (declared by define_command). A flag given a value, "--all=yes",
// "--sup=", "-r=1", is rejected like any other malformed line: CLI11 alone would read it as the flag set to
// that value.
void parse_command(CLI::App& app, int argc, const char* const* argv);

// The help text that -h prints, or with a subcommand name the one "<subcommand> -h" prints.
std::string help_text(std::string_view subcommand = {});

}  // namespace pressby
