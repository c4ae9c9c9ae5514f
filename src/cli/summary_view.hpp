#pragma once
// The summary view: the summary of a story's text under the globe spinner, and what each failure of
// the summary service shows.

#include <expected>
#include <string_view>

#include "core/failure.hpp"
#include "core/settings.hpp"

namespace pressby {

// Prints an empty line, the summary and a line break, then the spinner's success line. A missing
// configuration or a failed request shows the failure mark and its lines and ends with status 1; an
// answer whose body cannot be read is returned (its spinner line cleared). Ctrl-C while an
// OpenAI-compatible server is awaited shows the failure mark and "Operation cancelled: No summary",
// status 1.
std::expected<void, Error> show_summary(std::string_view text, const Context& context);

}  // namespace pressby
