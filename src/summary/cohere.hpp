#pragma once
// Client of the summarisation service: the summarize endpoint, and its successor the Chat endpoint.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/failure.hpp"
#include "core/settings.hpp"

namespace pressby {

// Prints the summary of `text` under the globe spinner. Most failures end the program here;
// only a response body that cannot be read is returned. With `cohere_api` "auto" (the default) the
// summarize request goes first, and the Chat request follows once when the service answers 400,
// 404, 410 or 422 (the endpoint is gone or refuses the old request); the last request's outcome counts.
std::expected<void, Error> summarize_text(std::string_view text, const Context& context);

// The two requests and what is read from their answers.
enum class Endpoint { Summarize, Chat };

// base + "/summarize": compact JSON with model, length, format, presence_penalty, text, temperature in that order.
std::string summary_request_body(std::string_view text);

// The Chat models read a bounded context: longer texts are cut.
inline constexpr std::size_t kChatTextLimit = 200'000;
// `text` when it holds at most `limit` code points; otherwise its longest prefix of at most `limit`
// code points that ends before a line break (CR LF or LF), or, without any line break there, exactly
// `limit` code points. Never cuts inside a UTF-8 sequence.
std::string_view cut_for_chat(std::string_view text, std::size_t limit = kChatTextLimit);

// base + "/v2/chat": compact JSON with model, messages (a fixed system instruction, then the text as
// the user's message, cut by cut_for_chat) and temperature 0.3, in that order.
std::string chat_request_body(std::string_view model, std::string_view text);

// The summary in an answer of `endpoint`, before control characters are removed: the display form of
// `summary`, or the text items of the Chat message joined; "null" when there is none. The error is the
// JSON parser's message (deep nesting included).
std::expected<std::string, std::string> summary_from_answer(Endpoint endpoint, std::string_view body);

}  // namespace pressby
