#include "cli/summary_view.hpp"

#include <optional>
#include <string>

#include "core/config.hpp"
#include "core/loopback.hpp"
#include "core/output.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "summary/openai_client.hpp"
#include "summary/summarizer.hpp"
#include "sys/interrupt.hpp"
#include "tui/spinner.hpp"

namespace pressby {
namespace {

// Offline, a summary may come only from an OpenAI-compatible server on this machine; a target that is
// refused for its own reasons is told as it would be online.
std::optional<SummaryError> offline_refusal(const Settings& settings) {
  if (!settings.offline) return std::nullopt;
  if (settings.summary.provider == SummaryProvider::OpenAi) {
    auto target = openai_target(settings.summary);
    if (!target || is_loopback_host(host_of(target->base))) return std::nullopt;
  } else if (settings.summary.problem) {
    return std::nullopt;
  }
  return SummaryError::failed(
      "a summary needs the network unless it comes from an OpenAI-compatible server on this machine: read "
      "without --offline");
}

}  // namespace

std::expected<void, Error> show_summary(std::string_view text, const Context& context) {
  // Ctrl-C ends the wait rather than the program from before the first frame on, so it means the same
  // at every moment the spinner turns.
  sys::InterruptWatch interrupt;
  tui::ProgressSpinner spinner = tui::start_spinner(tui::frames::globe, "Ia drafting novelty", context);
  auto summarizer = make_summarizer(context.settings.summary);
  if (auto refusal = offline_refusal(context.settings)) summarizer = std::unexpected(std::move(*refusal));
  auto summary = summarizer ? (*summarizer)->summarize(text, interrupt.token())
                            : std::expected<std::string, SummaryError>(std::unexpect, std::move(summarizer.error()));
  if (!summary) {
    const SummaryError& error = summary.error();
    switch (error.kind) {
      case SummaryFailure::Configuration:
        // A missing file is a failure shown as such; a file that cannot be used is told as it was read.
        if (error.problem.kind == ConfigProblem::Kind::Missing) spinner.fail();
        report_config_problem(error.problem, context.color);
      case SummaryFailure::Unreadable:
        return std::unexpected(Error{error.description});
      case SummaryFailure::Failed:
        spinner.fail();
        print_out(paint("Error", Color::Red, context.color) + ": " + strip_controls(error.description) + "\n");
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
