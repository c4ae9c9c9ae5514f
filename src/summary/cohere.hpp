#pragma once
// The Cohere provider: the summarize endpoint, and its successor the Chat endpoint.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/settings.hpp"
#include "summary/summarizer.hpp"

namespace pressby {

// With `cohere_api` "auto" (the default) the summarize request goes first, and the Chat request follows
// once when the service answers 400, 404, 410 or 422 (the endpoint is gone or refuses the old request);
// the last request's outcome counts. A refusal with status 401 is the three-line authentication
// message; an answer that is not JSON is a failure naming the address.
std::unique_ptr<Summarizer> make_cohere_summarizer(const SummarySettings& settings);

// The two requests and what is read from their answers.
enum class Endpoint { Summarize, Chat };

// base + "/summarize": compact JSON with model, length, format, presence_penalty, text, temperature in that order.
std::string summary_request_body(std::string_view text);

// base + "/v2/chat": compact JSON with model, messages (summary/prompt, the text cut at kChatTextLimit)
// and temperature 0.3, in that order.
std::string chat_request_body(std::string_view model, std::string_view text);

// The summary in an answer of `endpoint`, before it is cleaned: the display form of `summary`, or the
// text items of the Chat message joined; "null" when there is none. The error is the JSON parser's
// message (deep nesting included).
std::expected<std::string, std::string> summary_from_answer(Endpoint endpoint, std::string_view body);

}  // namespace pressby
