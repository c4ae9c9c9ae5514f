#pragma once
// Settings read from the environment once at start: site origins, the summary service base, the browser.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/env.hpp"
#include "core/failure.hpp"
#include "core/lang.hpp"

namespace pressby {

struct Settings {
  // "https://<host>" of each newsletter, without a trailing slash; PRESSBY_SITE_<LANG> replaces it.
  std::array<std::string, 6> origins;
  // Base of the summary service; requests go to base + "/summarize" or base + "/v2/chat". An error when the
  // PRESSBY_COHERE_URL value would send the token in the clear to another host.
  std::expected<std::string, Error> cohere_base;
  // BROWSER as set (cli/browser reads its list of commands); nothing when unset or empty.
  std::optional<std::string> browser;

  // No request at all: pages come from the page store only. PRESSBY_OFFLINE=1, or --offline (set by run).
  bool offline = false;
  static Settings from_env(const Env& env);
  const std::string& origin(Lang lang) const { return origins[static_cast<std::size_t>(lang)]; }
};

// Everything the program's decisions need from its surroundings, built once in run().
struct Context {
  Env env;
  Settings settings;
  bool stdout_is_tty = false;
  // Result of decide_color for the plain coloured-text writer.
  bool color = false;

  static Context from_env(Env env, bool stdout_is_tty);
};

}  // namespace pressby
