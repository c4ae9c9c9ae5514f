#include "summary/openai_client.hpp"

#include <utility>
#include <vector>

#include "core/text.hpp"
#include "core/url.hpp"
#include "net/fetch.hpp"
#include "summary/openai.hpp"

namespace pressby {
namespace {

constexpr std::string_view kFile = "$HOME/.config/pressby.json";

// A variable that is set and not empty.
std::optional<std::string> env_value(const Env& env, std::string_view name) {
  auto value = env.get(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// One setting: the file's member, else the environment's variable; which one it was.
struct Found {
  std::optional<std::string> value;
  bool from_environment = false;
};

Found find_setting(const std::optional<std::string>& member, const Env& env, std::string_view variable) {
  if (member) return {member, false};
  if (auto value = env_value(env, variable)) return {std::move(value), true};
  return {};
}

Error missing(std::string_view member, std::string_view variable) {
  return Error{std::string(member) + " is missing: set \"" + std::string(member) + "\" in " + std::string(kFile) +
               " or " + std::string(variable) + " in the environment"};
}

// What a refusal of the key says about it: where the key that was sent came from, never the key.
std::string key_note(const OpenAiTarget& target, const Config& config, const Env& env) {
  switch (target.key_source) {
    case KeySource::File:
      return "the key sent was openai_api_key from " + std::string(kFile);
    case KeySource::Environment:
      return "the key sent was OPENAI_API_KEY from the environment";
    case KeySource::None:
      break;
  }
  if (!config.openai_api_key && env_value(env, "OPENAI_API_KEY")) {
    return "no key was sent: OPENAI_API_KEY goes only to a server named by OPENAI_BASE_URL, so set "
           "\"openai_api_key\" in " +
           std::string(kFile);
  }
  return "no key was sent: set \"openai_api_key\" in " + std::string(kFile) + " or OPENAI_API_KEY";
}

SummaryError failed(std::string description) {
  return SummaryError{SummaryFailure::ServerFailed, Error{std::move(description)}};
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  return host == "localhost" || host == "[::1]" || host == "::1" || host.starts_with("127.");
}

std::expected<ProviderChoice, SummaryError> choose_summary_provider(const Env& env) {
  if (!config_exists(env)) {
    if (env_value(env, "OPENAI_BASE_URL") && env_value(env, "OPENAI_MODEL")) {
      return ProviderChoice{SummaryProvider::OpenAi, Config{}};
    }
    return std::unexpected(SummaryError{SummaryFailure::NoConfig, {}});
  }
  Config config = load_config(env);
  const SummaryProvider provider = config.summary_provider;
  return ProviderChoice{provider, std::move(config)};
}

std::expected<OpenAiTarget, Error> openai_target(const Config& config, const Env& env) {
  Found base = find_setting(config.openai_base_url, env, "OPENAI_BASE_URL");
  if (!base.value) return std::unexpected(missing("openai_base_url", "OPENAI_BASE_URL"));
  Found model = find_setting(config.openai_model, env, "OPENAI_MODEL");
  if (!model.value) return std::unexpected(missing("openai_model", "OPENAI_MODEL"));

  OpenAiTarget target;
  target.base = *base.value;
  while (target.base.ends_with('/')) target.base.pop_back();
  target.model = std::move(*model.value);
  const std::string base_name = base.from_environment ? "OPENAI_BASE_URL" : "openai_base_url";
  const std::string scheme = scheme_of(target.base);
  if (scheme != "https" && scheme != "http") {
    return std::unexpected(Error{base_name + " " + one_line(target.base) + " is not an http or https address"});
  }
  if (scheme == "http" && !is_loopback_host(host_of(target.base)) && !config.openai_allow_http) {
    return std::unexpected(Error{base_name + " " + one_line(target.base) +
                                 " is plain http to another machine: use https, or set \"openai_allow_http\": "
                                 "true in " +
                                 std::string(kFile) + " for a server on your own network"});
  }

  // A key from the environment was meant for the server the environment names, not for the file's.
  if (config.openai_api_key) {
    target.key = config.openai_api_key;
    target.key_source = KeySource::File;
  } else if (base.from_environment) {
    if (auto key = env_value(env, "OPENAI_API_KEY")) {
      target.key = std::move(key);
      target.key_source = KeySource::Environment;
    }
  }
  if (target.key && !token_is_sendable(*target.key)) {
    return std::unexpected(
        Error{std::string(target.key_source == KeySource::File ? "openai_api_key" : "OPENAI_API_KEY") +
              " holds a control character, so it is not sent"});
  }
  return target;
}

std::expected<std::string, SummaryError> summarize_openai(std::string_view text, const Config& config, const Env& env,
                                                          const std::function<bool()>& cancelled) {
  auto target = openai_target(config, env);
  if (!target) return std::unexpected(SummaryError{SummaryFailure::ServerFailed, std::move(target.error())});

  std::vector<HttpHeader> headers = {{"Content-Type", "application/json"}};
  if (target->key) headers.push_back({"Authorization", "Bearer " + *target->key, true});
  const std::string body = openai_request_body(target->model, text, config.summary_max_chars);

  // The body is read as it comes: events for the stream, and the bytes kept for an answer in one piece.
  ChatStream stream;
  std::string whole;
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = target->base + "/chat/completions";
  request.headers = std::move(headers);
  request.body = body;
  request.limits.idle = config.summary_idle_seconds;
  request.read_refusals = true;
  request.cancelled = cancelled;
  request.on_body = [&](std::string_view piece) {
    stream.feed(piece);
    whole.append(piece);
    return !(cancelled && cancelled());
  };
  const std::string shown = one_line(request.url);

  auto response = perform_request(sys::system_http_transport(), request);
  if (cancelled && cancelled()) return std::unexpected(SummaryError{SummaryFailure::Cancelled, {}});
  if (!response) return std::unexpected(failed(std::move(response.error().description)));
  if (response->status >= 400) {
    std::string description = shown + ": status code " + std::to_string(response->status);
    if (response->body) {
      if (std::string message = openai_error_message(*response->body); !message.empty()) {
        description += ": " + one_line(message);
      }
    }
    if (response->status == 401 || response->status == 403) description += "; " + key_note(*target, config, env);
    return std::unexpected(failed(std::move(description)));
  }
  if (!response->body) return std::unexpected(failed(std::move(response->body.error().description)));

  stream.finish();
  if (stream.failed()) return std::unexpected(failed(shown + ": " + one_line(stream.error())));
  if (stream.saw_event()) return drop_think_blocks(stream.content());
  // No event came: a server that answered the whole message as JSON.
  auto answer = openai_answer_text(whole);
  if (!answer) return std::unexpected(failed(shown + ": " + one_line(answer.error())));
  return drop_think_blocks(*answer);
}

}  // namespace pressby
