#pragma once
// The optional configuration file $HOME/.config/pressby.json: the summary service token, and which
// of the service's requests to use.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/env.hpp"
#include "core/settings.hpp"

namespace pressby {

// Which request makes a summary: the summarize endpoint only, the Chat endpoint only, or the
// summarize endpoint first and the Chat endpoint when the service no longer offers the former.
enum class CohereApi { Summarize, Chat, Auto };

inline constexpr std::string_view kDefaultChatModel = "command-a-03-2025";
// Larger files are refused unread: a token file is a few hundred bytes.
inline constexpr std::size_t kConfigSizeLimit = 1'048'576;

struct Config {
  // Display form of the JSON value without surrounding white space; "null" when absent.
  std::string cohere_token;
  // `cohere_api`: "summarize" or "chat"; any other value, or none, is Auto.
  CohereApi cohere_api = CohereApi::Auto;
  // `cohere_model`: the Chat model, when it is a non-empty string.
  std::string cohere_model = std::string(kDefaultChatModel);
};

// $HOME, falling back to the password database.
std::string home_path(const Env& env);
std::string config_path(const Env& env);
bool config_exists(const Env& env);
// Prints the two missing-configuration lines and ends with status 1.
[[noreturn]] void report_missing_config(const Context& context);
// Reads the file (a regular file of at most kConfigSizeLimit bytes; otherwise "Failed to read config
// file: …" and status 1) and parses it; invalid JSON is a fatal stop that never quotes the file.
Config load_config(const Env& env);
// The configuration from the file's text; the error is the JSON parser's message.
std::expected<Config, std::string> parse_config(std::string_view text);

// False when the token holds a control character (a line break inside it, say), which would end or
// split the Authorization header: such a token is never sent.
bool token_is_sendable(std::string_view token);

}  // namespace pressby
