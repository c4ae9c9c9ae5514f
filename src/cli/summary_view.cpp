#include "cli/summary_view.hpp"

#include <string>

#include "core/config.hpp"
#include "core/output.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "summary/cohere.hpp"
#include "summary/openai_client.hpp"
#include "sys/interrupt.hpp"
#include "tui/spinner.hpp"

namespace pressby {
namespace {

// "Error" in red, ": " and the description; status 1. A refusal with status 401 gets the
// authentication message instead (judged by the status, not by "401" anywhere in the text: an
// address such as http://127.0.0.1:40195 is no authentication failure).
[[noreturn]] void end_with_request_error(const Error& error, const Context& context) {
  std::string text = paint("Error", Color::Red, context.color);
  text += ": ";
  if (error.status == 401) {
    text +=
        "Failed to auth with cohere_token\n"
        "Check your config $HOME/.config/pressby.json\n"
        "Or your token has expired\n";
  } else {
    text += strip_controls(error.description);
    text += '\n';
  }
  print_out(text);
  end_with_status(1);
}

// The summary from the service the configuration names. The wait for an OpenAI-compatible server may
// last minutes (a local model thinking), so there Ctrl-C ends the wait rather than the program; the
// Cohere request keeps the system's Ctrl-C.
std::expected<std::string, SummaryError> summarize(std::string_view text, const Context& context) {
  auto choice = choose_summary_provider(context.env);
  if (!choice) return std::unexpected(std::move(choice.error()));
  // Offline, a summary may come only from a server on this machine.
  if (context.settings.offline) {
    bool local = false;
    if (choice->provider == SummaryProvider::OpenAi) {
      auto target = openai_target(choice->config, context.env);
      local = !target || is_loopback_host(host_of(target->base));  // a target's own error is told as before
    }
    if (!local) {
      return std::unexpected(SummaryError{
          SummaryFailure::ServerFailed,
          Error{"a summary needs the network unless it comes from an OpenAI-compatible server on this machine: "
                "read without --offline"}});
    }
  }
  if (choice->provider == SummaryProvider::Cohere) return summarize_text(text, context);
  sys::InterruptWatch interrupt;
  return summarize_openai(text, choice->config, context.env, [&] { return interrupt.interrupted(); });
}

}  // namespace

std::expected<void, Error> show_summary(std::string_view text, const Context& context) {
  tui::ProgressSpinner spinner = tui::start_spinner(tui::frames::globe, "Ia drafting novelty", context);
  auto summary = summarize(text, context);
  if (!summary) {
    switch (summary.error().kind) {
      case SummaryFailure::NoConfig:
        spinner.fail();
        report_missing_config(context);
      case SummaryFailure::RequestFailed:
        spinner.fail();
        end_with_request_error(summary.error().error, context);
      case SummaryFailure::Unreadable:
        return std::unexpected(std::move(summary.error().error));
      case SummaryFailure::ServerFailed:
        spinner.fail();
        print_out(paint("Error", Color::Red, context.color) + ": " + strip_controls(summary.error().error.description) +
                  "\n");
        end_with_status(1);
      case SummaryFailure::Cancelled:
        spinner.fail();
        print_out("Operation cancelled: No summary\n");
        end_with_status(1);
    }
  }
  // The summary goes out while the spinner still turns, so its result line comes after it.
  print_out("\n" + summary_for_terminal(*summary) + "\n");
  spinner.finish();
  return {};
}

}  // namespace pressby
