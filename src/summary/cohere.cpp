/*
 * Asks Cohere for a summary over HTTP and reads it out of the JSON answer. A call checks the token
 * and the base address before anything is sent, makes one request, and in Auto mode may make a
 * second one to the Chat endpoint. The endpoint last used is kept beside the response, because the
 * two answers have different shapes and summary_from_answer must read the matching one.
 */
#include "summary/cohere.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/text.hpp"
#include "net/fetch.hpp"
#include "summary/prompt.hpp"

namespace pressby {
namespace {

constexpr std::string_view kAuthFailure =
    "Failed to auth with cohere_token\n"
    "Check your config $HOME/.config/pressby.json\n"
    "Or your token has expired";

// The answers of a service that has no summarize endpoint (any more) or no longer takes its request.
// Authentication, rate limits, server errors and transport failures are not among them: the Chat
// request would fail the same way.
bool summarize_endpoint_gone(const Error& error) {
  return error.status == 400 || error.status == 404 || error.status == 410 || error.status == 422;
}

// The Chat answer's message.content items of type "text", their texts joined in order.
std::string chat_answer_text(const nlohmann::json& answer) {
  // A missing answer is the text "null" and not an error, so both endpoints report absence in the
  // same way.
  if (!answer.is_object()) return "null";
  auto message = answer.find("message");
  if (message == answer.end() || !message->is_object()) return "null";
  auto content = message->find("content");
  if (content == message->end() || !content->is_array()) return "null";
  std::string text;
  // Tells an empty text item from no text item at all: one item with the text "" gives an empty
  // string, while an empty content array gives "null".
  bool any = false;
  for (const auto& item : *content) {
    if (!item.is_object()) continue;
    auto type = item.find("type");
    auto part = item.find("text");
    // A type that is not a string compares unequal to "text", so it is skipped without an
    // exception. Text items "A" and "B" with an item of another type between them give "AB".
    if (type == item.end() || *type != "text" || part == item.end() || !part->is_string()) continue;
    text += part->get_ref<const std::string&>();
    any = true;
  }
  return any ? text : "null";
}

class CohereSummarizer final : public Summarizer {
 public:
  explicit CohereSummarizer(const SummarySettings& settings) : settings_(settings) {}

  std::expected<std::string, SummaryError> summarize(std::string_view text, std::stop_token stop) override {
    if (!token_is_sendable(settings_.cohere_token)) {
      return std::unexpected(
          SummaryError::failed("cohere_token in $HOME/.config/pressby.json holds a control character, so it "
                               "is not sent; write the token alone between the quotes"));
    }
    // The token goes only over https or to this machine; the settings refuse any other base.
    if (!settings_.cohere_base) return std::unexpected(SummaryError::failed(settings_.cohere_base.error().description));
    const std::string& base = *settings_.cohere_base;

    // Auto starts at the summarize endpoint just as Summarize does; they differ only in whether
    // the retry below is allowed.
    Endpoint endpoint = settings_.cohere_api == CohereApi::Chat ? Endpoint::Chat : Endpoint::Summarize;
    auto response = send(endpoint, base, text, stop);
    // With Auto, a 404 leads to the Chat request, while a 429 is reported as it is. The stop check
    // keeps a cancelled call from starting a second transfer.
    if (!response && settings_.cohere_api == CohereApi::Auto && summarize_endpoint_gone(response.error()) &&
        !stop.stop_requested()) {
      endpoint = Endpoint::Chat;
      response = send(endpoint, base, text, stop);
    }
    // Comes before the error check, so that a transfer broken off by the stop is reported as
    // cancelled and not as a failure.
    if (stop.stop_requested()) return std::unexpected(SummaryError::cancelled());
    if (!response) {
      if (response.error().status == 401) return std::unexpected(SummaryError::failed(std::string(kAuthFailure)));
      return std::unexpected(SummaryError::failed(one_line(response.error().description)));
    }
    // The service did answer here but its body could not be read, which callers can tell from
    // other failures by the kind.
    if (!response->body) {
      return std::unexpected(SummaryError{.kind = SummaryFailure::Unreadable,
                                          .description = std::move(response->body.error().description),
                                          .problem = {}});
    }
    auto summary = summary_from_answer(endpoint, *response->body);
    if (!summary) {
      return std::unexpected(SummaryError::failed(one_line(response->final_url) +
                                                  ": the answer is not JSON: " + one_line(summary.error())));
    }
    return std::move(*summary);
  }

 private:
  std::expected<Response, Error> send(Endpoint endpoint, const std::string& base, std::string_view text,
                                      const std::stop_token& stop) const {
    const std::string authorization = "Bearer " + settings_.cohere_token;
    // Declared before the request, so it is destroyed after it and outlasts any reference the
    // request keeps to it.
    std::string body;
    HttpRequest request;
    request.method = HttpMethod::Post;
    if (endpoint == Endpoint::Summarize) {
      request.url = base + "/summarize";
      request.headers = {
          {"Authorization", authorization, true},
          {"Cohere-Version", "2021-11-08"},
          {"Content-Type", "application/json"},
      };
      body = summary_request_body(text);
    } else {
      request.url = base + "/v2/chat";
      request.headers = {
          {"Authorization", authorization, true},
          {"Content-Type", "application/json"},
      };
      body = chat_request_body(settings_.cohere_model, text);
    }
    request.body = body;
    request.stop = stop;
    return perform_request(sys::system_http_transport(), request);
  }

  // A copy, so the summarizer does not depend on the lifetime of the caller's settings.
  SummarySettings settings_;
};

}  // namespace

std::unique_ptr<Summarizer> make_cohere_summarizer(const SummarySettings& settings) {
  return std::make_unique<CohereSummarizer>(settings);
}

std::string summary_request_body(std::string_view text) {
  nlohmann::ordered_json body;
  body["model"] = "summarize-xlarge";
  body["length"] = "long";
  body["format"] = "bullets";
  body["presence_penalty"] = 0;
  body["text"] = std::string(text);
  body["temperature"] = 0.3;
  // An indent of -1 gives compact output, and ordered_json keeps the members in the order they
  // were added. The replace handler turns invalid UTF-8 into U+FFFD, where the default handler
  // would throw on such text.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string chat_request_body(std::string_view model, std::string_view text) {
  nlohmann::ordered_json body;
  body["model"] = std::string(model);
  body["messages"] = chat_messages(text, kChatTextLimit);
  body["temperature"] = 0.3;
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Only text that fails to parse is an error. Valid JSON without a summary still succeeds, with the
// text "null".
std::expected<std::string, std::string> summary_from_answer(Endpoint endpoint, std::string_view body) {
  auto answer = parse_json(body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return endpoint == Endpoint::Summarize ? member_display_form(*answer, "summary") : chat_answer_text(*answer);
}

}  // namespace pressby
