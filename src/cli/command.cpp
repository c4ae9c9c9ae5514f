/*
 * Turns the process arguments into a CommandLine with CLI11. The option table is built first,
 * binding each result to a field of the caller's CommandLine; parsing then makes a pass of its own
 * over the arguments to reject flags written with a value, and only after that lets CLI11 fill the
 * fields. Both stages report trouble by throwing CLI11 parse errors, so a caller needs one
 * handler. The help text comes from the same table, built again on a throwaway CommandLine.
 */
#include "cli/command.hpp"
#include "core/version.hpp"

#include <CLI/CLI.hpp>

namespace pressby {
namespace {

// Below the help of the command and of the subcommands that open the reader.
constexpr const char* kReaderFooter =
    "In the reader, a switches between a story's article and its whole page. Article mode shows the article\n"
    "first: PRESSBY_READER=article, or \"reader\": \"article\" in $HOME/.config/pressby.json.";

}  // namespace

// The options and callbacks keep references to `into`, so it must outlive every parse done with
// `app`.
void define_command(CLI::App& app, CommandLine& into) {
  app.name("pressby");
  app.description("CLI to watch news in the terminal \xF0\x9F\x90\xA2");
  app.set_version_flag("-V,--version", kVersionLine);
  // On an error CLI11 then prints "ERROR: ", the error's name and its message, followed by the
  // whole help.
  app.failure_message(CLI::FailureMessage::help);
  // No subcommand is a valid line, and a second one is an error.
  app.require_subcommand(0, 1);

  // A function option rather than a bound string, so that `lang` stays empty unless -l is given
  // and an absent language can be told from a typed one.
  app.add_option_function<std::string>(
         "-l,--lang", [&into](const std::string& value) { into.lang = value; }, "Choose a lang for the news")
      ->type_name("Language");
  app.add_flag("-v", into.show_version, "Show pressby version");
  app.add_flag("--sup", into.support, "Show lang supported");
  app.add_flag("-a,--all", into.all, "Check all news in the history of langs");
  app.add_flag("-r,--resume", into.resume, "Resume the new selected by IA technology");
  app.add_flag("--offline", into.offline, "Read only stored pages; make no request");

  auto* list = app.add_subcommand("list", "list latest news of a lang");
  list->add_option("language", into.list_language, "Language to search news")->required()->type_name("");
  // Runs only when this subcommand was parsed; without any such callback the field keeps
  // Subcommand::None.
  list->callback([&into] { into.subcommand = CommandLine::Subcommand::List; });

  auto* today = app.add_subcommand("today", "Check the latest news");
  today
      ->add_option_function<std::string>(
          "-l,--lang", [&into](const std::string& value) { into.today_lang = value; }, "Lang of the news")
      ->type_name("LANG");
  today->add_flag("-r", into.today_resume, "Resume the new selected by IA technology");
  today->callback([&into] { into.subcommand = CommandLine::Subcommand::Today; });
  today->footer(kReaderFooter);

  auto* search = app.add_subcommand("search", "Search the titles and links of every story seen before");
  search->add_option("query", into.search_words, "Words, prefix* or \"a phrase\"")->required()->type_name("QUERY");
  search
      ->add_option_function<std::string>(
          "-l,--lang", [&into](const std::string& value) { into.search_lang = value; }, "Only this lang's stories")
      ->type_name("LANG");
  search->callback([&into] { into.subcommand = CommandLine::Subcommand::Search; });

  auto* sync = app.add_subcommand("sync", "Store the newest issues, their stories and pages");
  sync->add_option_function<std::string>(
          "-l,--lang", [&into](const std::string& value) { into.sync_lang = value; }, "Only this lang")
      ->type_name("LANG");
  // Both ends of the range are accepted: 1 and 200 pass, 0 and 201 are parse errors. The check's
  // own description is blanked because the option's text already states the limit, and leaving the
  // option out keeps the field's initial 10.
  sync->add_option("--issues", into.sync_issues, "How many of the newest issues (default 10, at most 200)")
      ->type_name("N")
      ->check(CLI::Range(1, 200).description(""));
  sync->add_flag("--no-pages", into.sync_no_pages, "Store the issues' stories, not their pages");
  sync->callback([&into] { into.subcommand = CommandLine::Subcommand::Sync; });

  auto* help = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
  // Checked here because help_text looks the topic up by name and CLI11 throws for a subcommand it
  // doesn't know. A new subcommand has to be added to this list too.
  help->add_option("subcommand", into.help_topic, "The subcommand whose help to print")
      ->check(CLI::IsMember({"list", "today", "search", "sync", "help"}));
  help->callback([&into] { into.subcommand = CommandLine::Subcommand::Help; });
  // Set last on purpose: a CLI11 subcommand copies its parent's footer when it is added, so an
  // earlier call would put the reader's text under list, search, sync and help as well.
  app.footer(kReaderFooter);
}

namespace {

// CLI11 gives a flag an expected item count of zero, while an option with a value expects at least
// one.
bool takes_no_value(const CLI::Option* option) { return option->get_items_expected_max() == 0; }

// `name` comes without its dashes, as check_lname compares it; null when this command level
// declares no such option.
const CLI::Option* long_option(const CLI::App& app, const std::string& name) {
  auto found = app.get_options([&name](const CLI::Option* o) { return o->check_lname(name); });
  return found.empty() ? nullptr : found.front();
}

const CLI::Option* short_option(const CLI::App& app, char name) {
  const std::string text(1, name);
  auto found = app.get_options([&text](const CLI::Option* o) { return o->check_sname(text); });
  return found.empty() ? nullptr : found.front();
}

const CLI::App* subcommand_named(const CLI::App& app, const std::string& name) {
  auto found = app.get_subcommands([&name](const CLI::App* s) { return s->check_name(name); });
  return found.empty() ? nullptr : found.front();
}

// Named after the command or subcommand, as the parser's own errors are: "ERROR: today: -r is a flag …".
struct FlagValueError : CLI::ArgumentMismatch {
  // Being a CLI11 parse error, it is caught with the parser's own errors, and the driver ends with
  // status 2 for it.
  FlagValueError(const CLI::App& app, const std::string& flag)
      : CLI::ArgumentMismatch(app.get_name(), flag + " is a flag and takes no value",
                              static_cast<int>(CLI::ExitCodes::ArgumentMismatch)) {}
};

// Walks the arguments as the parser will, following subcommands and skipping option values, and stops at
// the first flag written with "=". Everything else is left for the parser to judge.
void reject_flag_values(const CLI::App& app, const std::vector<std::string>& args) {
  const CLI::App* current = &app;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After a bare "--" the rest is positional, so nothing there can be a flag.
    if (arg == "--") return;
    if (arg.starts_with("--")) {
      const std::size_t eq = arg.find('=');
      // For "--all=yes" the "=" is at 5, so three characters from position 2 give "all"; without
      // "=" the name runs to the end.
      const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      const CLI::Option* option = long_option(*current, name);
      if (option == nullptr) continue;
      if (takes_no_value(option)) {
        if (eq != std::string::npos) throw FlagValueError(*current, "--" + name);
      } else if (eq == std::string::npos) {
        // Skipping it keeps a value from being read as something else: in "--lang today list" the
        // word today is a language, and only list selects a subcommand.
        ++i;  // the option's value is the next argument
      }
      continue;
    }
    // A lone "-" is no cluster and falls through to the subcommand lookup.
    if (arg.size() > 1 && arg[0] == '-') {
      // A cluster of short names: flags, then at most one option whose value is the rest or the next argument.
      for (std::size_t j = 1; j < arg.size(); ++j) {
        const CLI::Option* option = short_option(*current, arg[j]);
        if (option == nullptr) break;
        if (!takes_no_value(option)) {
          // "-al de" ends with l, so the next argument is its value and is skipped; in "-alde" the
          // value is the rest of the cluster, and nothing more is skipped.
          if (j + 1 == arg.size()) ++i;
          break;
        }
        // In "-ar=1" the a passes, since r follows it, and r is rejected. "-l=de" never gets here,
        // because l takes a value and ends the loop above.
        if (j + 1 < arg.size() && arg[j + 1] == '=') throw FlagValueError(*current, std::string("-") + arg[j]);
      }
      continue;
    }
    // From here on names are looked up in the subcommand's own options, so -r after today is the
    // one today declares. The subcommands have none of their own, so in "search today" the second
    // word stays a search word.
    if (const CLI::App* sub = subcommand_named(*current, arg)) current = sub;
  }
}

}  // namespace

// The flag check comes first, so a line such as "--help --all=yes" is an error rather than a help
// request, and `into` is still untouched when it throws.
void parse_command(CLI::App& app, int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  reject_flag_values(app, args);
  app.parse(argc, argv);
}

std::string help_text(std::string_view subcommand) {
  CLI::App app;
  CommandLine ignored;
  define_command(app, ignored);
  if (subcommand.empty()) return app.help();
  // Passing the command's name puts it before the subcommand's in the usage line, as in "pressby
  // today".
  return app.get_subcommand(std::string(subcommand))->help(app.get_name());
}

}  // namespace pressby
