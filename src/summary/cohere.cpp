#include "summary/cohere.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "core/config.hpp"
#include "core/failure.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "net/fetch.hpp"

namespace pressby {
namespace {

// The answers of a service that has no summarize endpoint (any more) or no longer takes its request.
// Authentication, rate limits, server errors and transport failures are not among them: the Chat
// request would fail the same way.
bool summarize_endpoint_gone(const Error& error) {
  return error.status == 400 || error.status == 404 || error.status == 410 || error.status == 422;
}

std::expected<Response, Error> send(Endpoint endpoint, const std::string& base, const Config& config,
                                    std::string_view text) {
  const std::string authorization = "Bearer " + config.cohere_token;
  if (endpoint == Endpoint::Summarize) {
    std::vector<HttpHeader> headers = {
        {"Authorization", authorization},
        {"Cohere-Version", "2021-11-08"},
        {"Content-Type", "application/json"},
    };
    return http_post(base + "/summarize", headers, summary_request_body(text));
  }
  std::vector<HttpHeader> headers = {
      {"Authorization", authorization},
      {"Content-Type", "application/json"},
  };
  return http_post(base + "/v2/chat", headers, chat_request_body(config.cohere_model, text));
}

// The Chat answer's message.content items of type "text", their texts joined in order.
std::string chat_answer_text(const nlohmann::json& answer) {
  if (!answer.is_object()) return "null";
  auto message = answer.find("message");
  if (message == answer.end() || !message->is_object()) return "null";
  auto content = message->find("content");
  if (content == message->end() || !content->is_array()) return "null";
  std::string text;
  bool any = false;
  for (const auto& item : *content) {
    if (!item.is_object()) continue;
    auto type = item.find("type");
    auto part = item.find("text");
    if (type == item.end() || *type != "text" || part == item.end() || !part->is_string()) continue;
    text += part->get_ref<const std::string&>();
    any = true;
  }
  return any ? text : "null";
}

SummaryError request_failed(Error error) { return SummaryError{SummaryFailure::RequestFailed, std::move(error)}; }

}  // namespace

std::string summary_for_terminal(std::string_view summary) {
  std::string text = strip_controls(summary);
  std::erase(text, '\r');
  return text;
}

std::string summary_request_body(std::string_view text) {
  nlohmann::ordered_json body;
  body["model"] = "summarize-xlarge";
  body["length"] = "long";
  body["format"] = "bullets";
  body["presence_penalty"] = 0;
  body["text"] = std::string(text);
  body["temperature"] = 0.3;
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string_view cut_for_chat(std::string_view text, std::size_t limit) {
  // Byte offset of the code point after the first `limit` ones (continuation bytes do not start one).
  std::size_t points = 0;
  std::size_t end = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (base::is_utf8_continuation(static_cast<unsigned char>(text[i]))) continue;
    if (points == limit) {
      end = i;
      break;
    }
    ++points;
  }
  if (end == text.size()) return text;
  // A line break right at the limit still ends a whole line.
  std::size_t line_break = text.substr(0, end + 1).rfind('\n');
  if (line_break == std::string_view::npos) return text.substr(0, end);
  if (line_break > 0 && text[line_break - 1] == '\r') --line_break;
  return text.substr(0, line_break);
}

std::string chat_request_body(std::string_view model, std::string_view text) {
  nlohmann::ordered_json system;
  system["role"] = "system";
  system["content"] = kChatInstruction;
  nlohmann::ordered_json user;
  user["role"] = "user";
  user["content"] = std::string(cut_for_chat(text));
  nlohmann::ordered_json body;
  body["model"] = std::string(model);
  body["messages"] = nlohmann::ordered_json::array({std::move(system), std::move(user)});
  body["temperature"] = 0.3;
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<std::string, std::string> summary_from_answer(Endpoint endpoint, std::string_view body) {
  auto answer = parse_json(body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return endpoint == Endpoint::Summarize ? member_display_form(*answer, "summary") : chat_answer_text(*answer);
}

std::expected<std::string, SummaryError> summarize_text(std::string_view text, const Context& context) {
  if (!config_exists(context.env)) return std::unexpected(SummaryError{SummaryFailure::NoConfig, {}});
  Config config = load_config(context.env);
  if (!token_is_sendable(config.cohere_token)) {
    return std::unexpected(
        request_failed(Error{"cohere_token in $HOME/.config/pressby.json holds a control character, so it is "
                             "not sent; write the token alone between the quotes"}));
  }

  // The token goes only over https or to this machine; the settings refuse any other base.
  if (!context.settings.cohere_base) return std::unexpected(request_failed(context.settings.cohere_base.error()));
  const std::string& base = *context.settings.cohere_base;

  Endpoint endpoint = config.cohere_api == CohereApi::Chat ? Endpoint::Chat : Endpoint::Summarize;
  auto response = send(endpoint, base, config, text);
  if (!response && config.cohere_api == CohereApi::Auto && summarize_endpoint_gone(response.error())) {
    endpoint = Endpoint::Chat;
    response = send(endpoint, base, config, text);
  }
  if (!response) return std::unexpected(request_failed(response.error()));
  if (!response->body) {
    return std::unexpected(SummaryError{SummaryFailure::Unreadable, std::move(response->body.error())});
  }

  auto summary = summary_from_answer(endpoint, *response->body);
  if (!summary) fatal(summary.error());
  return std::move(*summary);
}

}  // namespace pressby
