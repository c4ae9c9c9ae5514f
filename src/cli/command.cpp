#include "cli/command.hpp"
#include "core/version.hpp"

#include <CLI/CLI.hpp>

namespace pressby {

void define_command(CLI::App& app, CommandLine& into) {
  app.name("pressby");
  app.description("CLI to watch news in the terminal \xF0\x9F\x90\xA2");
  app.set_version_flag("-V,--version", kVersionLine);
  app.failure_message(CLI::FailureMessage::help);
  app.require_subcommand(0, 1);

  app.add_option_function<std::string>(
         "-l,--lang", [&into](const std::string& value) { into.lang = value; }, "Choose a lang for the news")
      ->type_name("Language");
  app.add_flag("-v", into.vers, "Show pressby version");
  app.add_flag("--sup", into.support, "Show lang supported");
  app.add_flag("-a,--all", into.all, "Check all news in the history of langs");
  app.add_flag("-r,--resume", into.resume, "Resume the new selected by IA technology");

  auto* list = app.add_subcommand("list", "list latest news of a lang");
  list->add_option("language", into.list_language, "Language to search news")->required()->type_name("");
  list->callback([&into] { into.subcommand = CommandLine::Subcommand::List; });

  auto* today = app.add_subcommand("today", "Check the latest news");
  today
      ->add_option_function<std::string>(
          "-l,--lang", [&into](const std::string& value) { into.today_lang = value; }, "Lang of the news")
      ->type_name("LANG");
  today->add_flag("-r", into.today_resume, "Resume the new selected by IA technology");
  today->callback([&into] { into.subcommand = CommandLine::Subcommand::Today; });

  auto* help = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
  help->add_option("subcommand", into.help_topic, "The subcommand whose help to print")
      ->check(CLI::IsMember({"list", "today", "help"}));
  help->callback([&into] { into.subcommand = CommandLine::Subcommand::Help; });
}

std::string help_text(std::string_view subcommand) {
  CLI::App app;
  CommandLine ignored;
  define_command(app, ignored);
  if (subcommand.empty()) return app.help();
  return app.get_subcommand(std::string(subcommand))->help(app.get_name());
}

}  // namespace pressby
