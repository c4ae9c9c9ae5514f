#pragma once
// The summary view: the summary of a story's text under the globe spinner, from the provider the
// settings name (summary/summarizer), and what each failure shows.

#include <expected>
#include <string_view>

#include "core/failure.hpp"
#include "core/settings.hpp"

namespace pressby {

// Prints an empty line, the summary and a line break, then the spinner's success line. A missing
// configuration or a failed request shows the failure mark and its lines and ends with status 1; a
// configuration file that cannot be read or parsed is told as core/config tells it; an answer whose body
// cannot be read is returned (its spinner line cleared). Ctrl-C at any moment of the wait shows the
// failure mark and "Operation cancelled: No summary", status 1.
std::expected<void, Error> show_summary(std::string_view text, const Context& context);

}  // namespace pressby
