#include "summary/summarizer.hpp"

#include "core/text.hpp"
#include "summary/cohere.hpp"
#include "summary/openai_client.hpp"

namespace pressby {

std::expected<std::unique_ptr<Summarizer>, SummaryError> make_summarizer(const SummarySettings& settings) {
  if (settings.problem) {
    return std::unexpected(
        SummaryError{.kind = SummaryFailure::Configuration, .description = {}, .problem = *settings.problem});
  }
  if (settings.provider == SummaryProvider::OpenAi) return make_openai_summarizer(settings);
  return make_cohere_summarizer(settings);
}

std::string summary_for_terminal(std::string_view summary) {
  std::string valid = to_valid_utf8(summary);
  // A carriage return would send the cursor back over the line: it goes, as always, without a trace.
  std::erase(valid, '\r');
  std::string text;
  text.reserve(valid.size());
  std::string_view rest = valid;
  for (;;) {
    const auto end = rest.find('\n');
    text += one_line(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    text += '\n';
    rest.remove_prefix(end + 1);
  }
  return text;
}

}  // namespace pressby
