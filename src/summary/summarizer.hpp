#pragma once
// The summary seam: one Summarizer, made once from the settings, whatever service writes the summary
// (Cohere, or a server that speaks the OpenAI chat completions protocol). A provider reads nothing but
// the settings it was made from, words its own failures, and never ends the program; the view
// (cli/summary_view) shows what comes back.

#include <expected>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "core/config.hpp"
#include "core/settings.hpp"

namespace pressby {

// Why no summary came back.
enum class SummaryFailure {
  Configuration,  // the configuration file is missing or cannot be used (`problem`); nothing was sent
  Failed,         // the request was not sent, failed or was refused: `description` says it all
  Unreadable,     // the answer came, but its body could not be read (`description`)
  Cancelled,      // the stop token was triggered (Ctrl-C) while the request ran
};

struct SummaryError {
  SummaryFailure kind = SummaryFailure::Failed;
  // The provider's words, one or more lines, network text already made one-line; empty for
  // Configuration and Cancelled.
  std::string description;
  ConfigProblem problem;  // Configuration only

  static SummaryError failed(std::string description) {
    return SummaryError{.kind = SummaryFailure::Failed, .description = std::move(description), .problem = {}};
  }
  static SummaryError cancelled() {
    return SummaryError{.kind = SummaryFailure::Cancelled, .description = {}, .problem = {}};
  }
};

class Summarizer {
 public:
  virtual ~Summarizer() = default;
  // The summary of `text` as the service wrote it (summary_for_terminal cleans it for the screen).
  // `stop` ends the wait at once; the error is then Cancelled.
  virtual std::expected<std::string, SummaryError> summarize(std::string_view text, std::stop_token stop) = 0;
};

// The provider the settings name; Configuration when the file it needs is missing or unusable.
std::expected<std::unique_ptr<Summarizer>, SummaryError> make_summarizer(const SummarySettings& settings);

// A summary as the terminal gets it, cleaned as an article's text is: valid UTF-8, each line without
// control characters, tabs (a blank instead) or bidi controls; line feeds kept, carriage returns dropped.
std::string summary_for_terminal(std::string_view summary);

}  // namespace pressby
