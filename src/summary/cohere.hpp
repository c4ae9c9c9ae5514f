#pragma once
// Client of the summarisation service.

#include <expected>
#include <string_view>

#include "core/failure.hpp"
#include "core/settings.hpp"

namespace pressby {

// Prints the summary of `text` under the globe spinner. Most failures end the program here;
// only a response body that cannot be read is returned.
// The request body: compact JSON with model, length, format, presence_penalty, text, temperature in that order.
std::string summary_request_body(std::string_view text);

std::expected<void, Error> summarize_text(std::string_view text, const Context& context);

}  // namespace pressby
