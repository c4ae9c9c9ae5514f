#pragma once
// The optional configuration file $HOME/.config/pressby.json holding the summary service token.

#include <string>

#include "core/env.hpp"
#include "utils/settings.hpp"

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

}  // namespace pressby
