/*
 * Sends the text to an OpenAI-compatible server and returns its answer without the reasoning, or a
 * SummaryError. openai_target settles address, model and key first, so unusable settings are
 * refused before any request. While the body arrives, each piece goes both to a ChatStream and
 * into a raw copy; which of the two is used is decided after the transfer, by whether an event was
 * seen. The messages composed here say where a key came from and leave its value out.
 */
#include "summary/openai_client.hpp"

#include <utility>
#include <vector>

#include "core/loopback.hpp"
#include "core/text.hpp"
#include "net/fetch.hpp"
#include "summary/openai.hpp"

namespace pressby {
namespace {

constexpr std::string_view kFile = "$HOME/.config/pressby.json";

// The same setting has one name in the file and another in the environment; messages use the one
// the user actually set.
std::string_view member_name(Origin origin, std::string_view member, std::string_view variable) {
  return origin == Origin::File ? member : variable;
}

Error missing(std::string_view member, std::string_view variable) {
  return Error{std::string(member) + " is missing: set \"" + std::string(member) + "\" in " + std::string(kFile) +
               " or " + std::string(variable) + " in the environment"};
}

// What a refusal of the key says about it: where the key that was sent came from, never the key.
std::string key_note(const SummarySettings& settings) {
  if (settings.openai_api_key) {
    return settings.openai_api_key->origin == Origin::File
               ? "the key sent was openai_api_key from " + std::string(kFile)
               : std::string("the key sent was OPENAI_API_KEY from the environment");
  }
  // A key that was held back came from a different place than the base address. The advice
  // therefore names the other place: the file for a key from the environment, and the environment
  // for a key from the file.
  if (settings.held_back_key == Origin::Environment) {
    return "no key was sent: OPENAI_API_KEY goes only to a server named by OPENAI_BASE_URL, so set "
           "\"openai_api_key\" in " +
           std::string(kFile);
  }
  if (settings.held_back_key == Origin::File) {
    return "no key was sent: openai_api_key goes only to a server named by openai_base_url, so set "
           "OPENAI_API_KEY in the environment";
  }
  return "no key was sent: set \"openai_api_key\" in " + std::string(kFile) + " or OPENAI_API_KEY";
}

class OpenAiSummarizer final : public Summarizer {
 public:
  explicit OpenAiSummarizer(const SummarySettings& settings) : settings_(settings) {}

  std::expected<std::string, SummaryError> summarize(std::string_view text, std::stop_token stop) override {
    auto target = openai_target(settings_);
    if (!target) return std::unexpected(SummaryError::failed(std::move(target.error().description)));

    std::vector<HttpHeader> headers = {{"Content-Type", "application/json"}};
    // Having no key is allowed; the request then goes out without an Authorization header.
    if (target->key) headers.push_back({"Authorization", "Bearer " + target->key->value, true});
    const std::string body = openai_request_body(target->model, text, settings_.max_chars);

    // The body is read as it comes: events for the stream, and the bytes kept for an answer in one piece.
    ChatStream stream;
    // Kept even while events arrive, since only the end of the body shows whether there were any.
    std::string whole;
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = target->base + "/chat/completions";
    request.headers = std::move(headers);
    request.body = body;
    request.limits.idle = settings_.idle;
    // The branch for status 400 and above needs the body of a refusal, because the server's own
    // explanation is in it.
    request.read_refusals = true;
    request.stop = stop;
    // Captures locals by reference, which holds because perform_request is called within this
    // function. The result turns false once a stop is requested.
    request.on_body = [&](std::string_view piece) {
      stream.feed(piece);
      whole.append(piece);
      return !stop.stop_requested();
    };
    const std::string shown = one_line(request.url);

    auto response = perform_request(sys::system_http_transport(), request);
    // Tested before the response, so an error caused by the stop itself counts as a cancellation.
    if (stop.stop_requested()) {
      return std::unexpected(SummaryError::cancelled());
    }
    if (!response) return std::unexpected(SummaryError::failed(one_line(response.error().description)));
    // The message grows in steps: address and status, then the server's words if its body gives
    // some, then for 401 and 403 the note on the key. A body that could not be read leaves just
    // the status and that note.
    if (response->status >= 400) {
      std::string description = shown + ": status code " + std::to_string(response->status);
      if (response->body) {
        if (std::string message = openai_error_message(*response->body); !message.empty()) {
          description += ": " + one_line(message);
        }
      }
      if (response->status == 401 || response->status == 403) description += "; " + key_note(settings_);
      return std::unexpected(SummaryError::failed(std::move(description)));
    }
    // A body that broke off is a failure, even when the stream already holds part of an answer:
    // half a summary is not returned.
    if (!response->body) return std::unexpected(SummaryError::failed(one_line(response->body.error().description)));

    // Must come before the checks below, since the last event, possibly an error, may still be
    // waiting for its blank line.
    stream.finish();
    if (stream.failed()) return std::unexpected(SummaryError::failed(shown + ": " + one_line(stream.error())));
    if (stream.saw_event()) return drop_think_blocks(stream.content());
    // No event came: a server that answered the whole message as JSON.
    auto answer = openai_answer_text(whole);
    if (!answer) return std::unexpected(SummaryError::failed(shown + ": " + one_line(answer.error())));
    return drop_think_blocks(*answer);
  }

 private:
  SummarySettings settings_;
};

}  // namespace

// Checks run in a fixed order, and the first problem is the one reported: missing address, missing
// model, kind of address, then the key.
std::expected<OpenAiTarget, Error> openai_target(const SummarySettings& settings) {
  if (!settings.openai_base_url) return std::unexpected(missing("openai_base_url", "OPENAI_BASE_URL"));
  if (!settings.openai_model) return std::unexpected(missing("openai_model", "OPENAI_MODEL"));

  OpenAiTarget target{.base = settings.openai_base_url->value, .model = settings.openai_model->value, .key = {}};
  const std::string base_name(member_name(settings.openai_base_url->origin, "openai_base_url", "OPENAI_BASE_URL"));
  // The address is judged whether or not there is a key.
  switch (judge_secret_base(target.base)) {
    case SecretBase::Https:
    case SecretBase::LoopbackHttp:
      break;
    case SecretBase::UserInfo:
      // Only the setting's name goes into this message, unlike the two below that quote the
      // address: user information in an address can include a password.
      return std::unexpected(Error{user_info_refusal(base_name)});
    case SecretBase::NotHttp:
      return std::unexpected(Error{base_name + " " + one_line(target.base) + " is not an http or https address"});
    case SecretBase::RemoteHttp:
      // When the setting allows plain http, the address is accepted as https would be, and the key
      // check still follows.
      if (settings.openai_allow_http) break;
      return std::unexpected(Error{base_name + " " + one_line(target.base) +
                                   " is plain http to another machine: use https, or set \"openai_allow_http\": "
                                   "true in " +
                                   std::string(kFile) + " for a server on your own network"});
  }
  // May be empty, which is no error here; if the server then refuses the request, key_note
  // explains why no key was sent.
  target.key = settings.openai_api_key;
  if (target.key && !token_is_sendable(target.key->value)) {
    return std::unexpected(Error{std::string(member_name(target.key->origin, "openai_api_key", "OPENAI_API_KEY")) +
                                 " holds a control character, so it is not sent"});
  }
  return target;
}

std::unique_ptr<Summarizer> make_openai_summarizer(const SummarySettings& settings) {
  return std::make_unique<OpenAiSummarizer>(settings);
}

}  // namespace pressby
