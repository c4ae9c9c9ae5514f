#pragma once
// The optional configuration file $HOME/.config/pressby.json holding the summary service token.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "core/env.hpp"
#include "core/settings.hpp"

namespace pressby {

struct Config {
  std::string cohere_token;  // display form of the JSON value; "null" when absent
};

// $HOME, falling back to the password database.
std::string home_path(const Env& env);
std::string config_path(const Env& env);
bool config_exists(const Env& env);
// Prints the two missing-configuration lines and ends with status 1.
[[noreturn]] void report_missing_config(const Context& context);
Config load_config(const Env& env);

// Display form of a JSON value: a string's content, "null" for null, compact JSON text otherwise.
std::string json_display_form(const nlohmann::json& value);
// Display form of a top-level member; "null" when it is missing or the document is not an object.
std::string member_display_form(const nlohmann::json& document, std::string_view key);

}  // namespace pressby
