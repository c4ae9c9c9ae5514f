#pragma once
// Client of the summarisation service: the summarize endpoint, and its successor the Chat endpoint.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/failure.hpp"
#include "core/settings.hpp"

namespace pressby {

// Why no summary came back.
enum class SummaryFailure {
  NoConfig,       // there is no configuration file; nothing was sent
  RequestFailed,  // the request was not sent (a token or base it may not go with) or failed or was refused
  Unreadable,     // the answer came, but its body could not be read
  ServerFailed,   // an OpenAI-compatible server's request was not sent, failed or was refused: the
                  // description says it all (which key was sent included)
  Cancelled,      // Ctrl-C ended the wait
};

struct SummaryError {
  SummaryFailure kind;
  Error error;  // the request's or the body's failure (its status tells a refusal); empty for NoConfig
};

// The summary of `text` as the service wrote it (see summary_for_terminal); nothing is printed. A
// configuration file that cannot be read or parsed still ends the program inside (load_config), and
// an answer that is not JSON is a fatal stop. With `cohere_api` "auto" (the default) the summarize
// request goes first, and the Chat request follows once when the service answers 400, 404, 410 or
// 422 (the endpoint is gone or refuses the old request); the last request's outcome counts.
std::expected<std::string, SummaryError> summarize_text(std::string_view text, const Context& context);

// Service text for the terminal: no control characters but tab and LF, so no line is overwritten.
std::string summary_for_terminal(std::string_view summary);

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

// What every chat model is asked to do with the article.
inline constexpr std::string_view kChatInstruction =
    "Summarize the article that follows as a long list of bullet points, one per line, each line starting "
    "with \"- \". Write in the language of the article. Answer with the bullet points only, without any "
    "preamble.";

// base + "/v2/chat": compact JSON with model, messages (a fixed system instruction, then the text as
// the user's message, cut by cut_for_chat) and temperature 0.3, in that order.
std::string chat_request_body(std::string_view model, std::string_view text);

// The summary in an answer of `endpoint`, before control characters are removed: the display form of
// `summary`, or the text items of the Chat message joined; "null" when there is none. The error is the
// JSON parser's message (deep nesting included).
std::expected<std::string, std::string> summary_from_answer(Endpoint endpoint, std::string_view body);

}  // namespace pressby
