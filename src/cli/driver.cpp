#include "cli/driver.hpp"

#include <fmt/format.h>
#include <CLI/CLI.hpp>
#include <sstream>

#include "cli/history.hpp"
#include "cli/list.hpp"
#include "cli/loops.hpp"
#include "cli/progress.hpp"
#include "cli/search.hpp"
#include "cli/sync.hpp"
#include "core/env.hpp"
#include "core/failure.hpp"
#include "core/lang.hpp"
#include "core/output.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "core/version.hpp"
#include "news/library.hpp"
#include "sys/stdio.hpp"

namespace pressby {
namespace {

using Kind = Action::Kind;
using Sub = CommandLine::Subcommand;

Action today_action(const CommandLine& c) {
  // The subcommand's own -l fixes the language; otherwise the top-level one counts only with -r.
  std::optional<std::string> fixed = c.today_lang;
  if (!fixed && c.resume && c.lang) fixed = c.lang;
  return Action{.kind = Kind::LatestLoop, .summaries = c.resume || c.today_resume, .lang_text = fixed};
}

Lang lang_or_exit(const std::string& text) {
  auto lang = parse_lang(text);
  if (!lang) {
    print_out(fmt::format("No exist lang {}\n", one_line(text)));
    end_with_status(1);
  }
  return *lang;
}

// The help text on standard output; a write that fails is the error: lost output like any other, and a
// closed pipe by the system's own words.
std::expected<void, Error> write_help() {
  if (auto written = write_out(help_text()); !written) {
    const sys::WriteFailure& failure = written.error();
    return std::unexpected(
        Error{failure.reader_gone ? failure.description : lost_output_description(failure.description)});
  }
  return {};
}

int loop_outcome(const std::expected<void, Error>& result) {
  if (result) return 0;
  print_error_line(result.error().description);
  return 1;
}

// The parser's own answers: help and version on standard output, its complaints on standard error.
int parser_answer(const CLI::App& app, const CLI::ParseError& error) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = app.exit(error, out, err);
  print_err(err.str());
  print_out(out.str());
  // Help and version are answers, not failures; every other parser error is status 2.
  return status == static_cast<int>(CLI::ExitCodes::Success) ? 0 : 2;
}

int perform(const Action& action, const CommandLine& command, const Context& context, HistoryKeeper& history) {
  switch (action.kind) {
    case Kind::ArchiveLoop:
      return loop_outcome(archive_loop(action.summaries, context, history));
    case Kind::LatestLoop: {
      std::optional<Lang> fixed;
      if (action.lang_text) fixed = lang_or_exit(*action.lang_text);
      return loop_outcome(latest_loop(fixed, action.summaries, context, history));
    }
    case Kind::List:
      return list_action(action.lang_text.value_or(""), context, history);
    case Kind::Search:
      return search_action(command.search_words, action.lang_text, context, history);
    case Kind::Sync:
      return sync_action(action.lang_text, {.issues = command.sync_issues, .pages = !command.sync_no_pages}, context,
                         history);
    case Kind::Version:
      print_out(fmt::format("{}\n", kVersionLine));
      return 0;
    case Kind::Supported: {
      print_out(fmt::format("The langs supported in the cli are: {}\n", fmt::join(supported_names(), ", ")));
      return 0;
    }
    case Kind::Help:
      return loop_outcome(write_help());
  }
  return 0;
}

}  // namespace

Action decide_action(const CommandLine& c) {
  if (c.all) return Action{.kind = Kind::ArchiveLoop, .summaries = c.resume, .lang_text = std::nullopt};
  if (c.subcommand == Sub::Today) return today_action(c);
  if (c.subcommand == Sub::List) return Action{.kind = Kind::List, .summaries = false, .lang_text = c.list_language};
  if (c.subcommand == Sub::Search) {
    return Action{.kind = Kind::Search, .summaries = false, .lang_text = c.search_lang};
  }
  if (c.subcommand == Sub::Sync) {
    return Action{.kind = Kind::Sync, .summaries = false, .lang_text = c.sync_lang};
  }
  if (c.resume) return Action{.kind = Kind::LatestLoop, .summaries = true, .lang_text = std::nullopt};
  if (c.show_version) return Action{.kind = Kind::Version, .summaries = false, .lang_text = std::nullopt};
  if (c.lang) return Action{.kind = Kind::LatestLoop, .summaries = false, .lang_text = c.lang};
  if (c.support) return Action{.kind = Kind::Supported, .summaries = false, .lang_text = std::nullopt};
  return Action{.kind = Kind::Help, .summaries = false, .lang_text = std::nullopt};
}

namespace {

int run_command(int argc, const char* const* argv) {
  CommandLine command;
  {
    CLI::App app;
    define_command(app, command);
    try {
      parse_command(app, argc, argv);
    } catch (const CLI::ParseError& e) {
      return parser_answer(app, e);
    }
  }

  try {
    Context context = Context::from_env(Env::from_process(), sys::is_terminal(sys::Stream::Output));
    context.settings.offline = context.settings.offline || command.offline;
    if (command.subcommand == Sub::Help) {
      print_out(help_text(command.help_topic));
      return 0;
    }
    // One keeper serves the whole run; it reads its place and opens the store only when a command
    // records or searches.
    HistoryKeeper history = HistoryKeeper::from_env(context.env, context.settings.history);
    // So is one page library, the path every page of the run is downloaded by.
    Library library = Library::from_settings(context.env, context.settings);
    library.keep_with_history([&history] { return history.store() != nullptr; });
    LibraryInstall installed(library);
    return perform(decide_action(command), command, context, history);
  } catch (const ExitRequest& request) {
    return request.status;
  } catch (const FatalError& error) {
    std::string lines = one_line(format_fatal(error)) + "\n";
    if (!error.hint().empty()) lines += one_line(format_hint(error)) + "\n";
    print_err(lines);
    return 101;
  } catch (const std::exception& error) {
    print_err(fmt::format("pressby: fatal: {}\n", one_line(error.what())));
    return 101;
  }
}

}  // namespace

int run(int argc, const char* const* argv) {
  try {
    const int status = run_command(argc, argv);
    // A run that ends well has written everything: what stdio still holds, or lost unseen, says otherwise;
    // a line lost on standard error leaves only the status to say so.
    if (status == 0) finish_output();
    return status == 0 && take_error_output_loss() ? 1 : status;
  } catch (const OutputLost& lost) {
    print_error_line(lost.description);
    return 1;
  }
}

}  // namespace pressby
