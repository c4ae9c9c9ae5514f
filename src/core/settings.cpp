/*
 * Merges the environment and the configuration file into one Settings value and pairs it with the
 * environment in a Context. Context::from_env reads the file, Context::from resolves the settings
 * and the colour, and Settings::resolve leaves the summary's part to summary_from. A file that
 * could not be read does not stop the merge: a default Config stands in for it, and the summary
 * settings may keep the problem. A refused Cohere base is likewise stored as an error for later
 * use.
 */
#include "core/settings.hpp"

#include <charconv>

#include "core/loopback.hpp"
#include "core/text.hpp"

namespace pressby {
namespace {

struct SiteDefault {
  Lang lang;
  std::string_view variable;
  std::string_view origin;
};

// Settings::resolve stores each row at the index of its lang, so the rows may stand in any order,
// but a language without a row would be left with an empty origin.
constexpr SiteDefault kSites[] = {
    {Lang::Javascript, "PRESSBY_SITE_JAVASCRIPT", "https://javascriptweekly.com"},
    {Lang::Rust, "PRESSBY_SITE_RUST", "https://this-week-in-rust.org"},
    {Lang::Go, "PRESSBY_SITE_GO", "https://golangweekly.com"},
    {Lang::Python, "PRESSBY_SITE_PYTHON", "https://pycoders.com"},
    {Lang::Php, "PRESSBY_SITE_PHP", "https://php.libhunt.com"},
    {Lang::Cpp, "PRESSBY_SITE_CPP", "https://cpp.libhunt.com"},
};

constexpr std::string_view kCohereDefault = "https://api.cohere.ai";

std::string without_trailing_slash(std::string value) {
  while (!value.empty() && value.back() == '/') value.pop_back();
  return value;
}

// A variable that is set and not empty.
std::optional<std::string> non_empty(const Env& env, std::string_view name) {
  auto value = env.get(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// "File member, else variable", and which it was.
std::optional<Sourced> file_else_variable(const std::optional<std::string>& member, const Env& env,
                                          std::string_view variable) {
  if (member) return Sourced{*member, Origin::File};
  if (auto value = non_empty(env, variable)) return Sourced{std::move(*value), Origin::Environment};
  return std::nullopt;
}

// The slashes go before the address is judged, so the text that is checked is exactly the text
// that is returned. A variable set to an empty text is judged too; only an unset one gives the
// default.
std::expected<std::string, Error> cohere_base_from(const Env& env) {
  auto value = env.get("PRESSBY_COHERE_URL");
  if (!value) return std::string(kCohereDefault);
  std::string base = without_trailing_slash(*value);
  switch (judge_secret_base(base)) {
    case SecretBase::Https:
    case SecretBase::LoopbackHttp:
      return base;
    case SecretBase::UserInfo:
      // This message carries the variable's name alone. The other refusals quote the base, which
      // here would print the user name or password.
      return std::unexpected(Error{user_info_refusal("PRESSBY_COHERE_URL")});
    case SecretBase::RemoteHttp:
      return std::unexpected(Error{"PRESSBY_COHERE_URL " + one_line(base) +
                                   " is refused: the token may only be sent over https or to a loopback host"});
    case SecretBase::NotHttp:
      break;
  }
  return std::unexpected(Error{"PRESSBY_COHERE_URL " + one_line(base) + " is not an http or https address"});
}

// Nothing for an unset or unknown value, which lets the caller tell "no choice" from false and
// fall back to the file.
std::optional<bool> article_first_from(const Env& env) {
  auto value = env.get("PRESSBY_READER");
  if (value == "article") return true;
  if (value == "page") return false;
  return std::nullopt;
}

std::optional<std::chrono::milliseconds> milliseconds_from(const Env& env, std::string_view variable) {
  auto value = env.get(variable);
  if (!value) return std::nullopt;
  unsigned long ms = 0;
  const char* end = value->data() + value->size();
  auto [at, error] = std::from_chars(value->data(), end, ms);
  // The whole value must be a number: "250" gives 250 ms and "0" gives no pause, while "250ms",
  // "-5", an empty text or a number too large for ms gives nothing, so the default applies.
  if (error != std::errc() || at != end) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

SummarySettings summary_from(const Env& env, const ConfigFile& file) {
  const Config config = file.value_or(Config{});
  SummarySettings summary;
  summary.cohere_token = config.cohere_token;
  summary.cohere_api = config.cohere_api;
  summary.cohere_model = config.cohere_model;
  summary.cohere_base = cohere_base_from(env);

  summary.openai_base_url = file_else_variable(config.openai_base_url, env, "OPENAI_BASE_URL");
  summary.openai_model = file_else_variable(config.openai_model, env, "OPENAI_MODEL");
  if (summary.openai_base_url) summary.openai_base_url->value = without_trailing_slash(summary.openai_base_url->value);
  // A key was meant for the server named where it was written.
  std::optional<Sourced> file_key;
  if (config.openai_api_key) file_key = Sourced{*config.openai_api_key, Origin::File};
  std::optional<Sourced> environment_key;
  if (auto key = non_empty(env, "OPENAI_API_KEY")) environment_key = Sourced{std::move(*key), Origin::Environment};
  // With no base at all this counts as File, so a key from the file is still taken and one from
  // the environment is held back.
  const Origin base_origin = summary.openai_base_url ? summary.openai_base_url->origin : Origin::File;
  std::optional<Sourced>& matching = base_origin == Origin::File ? file_key : environment_key;
  std::optional<Sourced>& other = base_origin == Origin::File ? environment_key : file_key;
  summary.openai_api_key = std::move(matching);
  // Set only when no key was taken: with a base from the environment and a key only in the file,
  // the key stays empty and this becomes Origin::File. With keys in both places the matching one
  // is used and nothing is reported.
  if (!summary.openai_api_key && other) summary.held_back_key = other->origin;
  summary.openai_allow_http = config.openai_allow_http;
  summary.max_chars = config.summary_max_chars;
  summary.idle = config.summary_idle_seconds;

  if (file) {
    summary.provider = config.summary_provider;
  } else {
    // Only a missing file lets the environment choose the provider, and it takes both variables.
    // After any other failure the problem is recorded and the provider keeps its default.
    const bool missing = file.error().kind == ConfigProblem::Kind::Missing;
    if (missing && non_empty(env, "OPENAI_BASE_URL") && non_empty(env, "OPENAI_MODEL")) {
      summary.provider = SummaryProvider::OpenAi;
    } else {
      summary.problem = file.error();
    }
  }
  return summary;
}

}  // namespace

Settings Settings::resolve(const Env& env, const ConfigFile& file) {
  const Config config = file.value_or(Config{});
  Settings settings;
  for (const auto& site : kSites) {
    auto value = env.get(site.variable);
    settings.origins[static_cast<std::size_t>(site.lang)] =
        value ? without_trailing_slash(*value) : std::string(site.origin);
  }
  if (auto browser = non_empty(env, "BROWSER")) settings.browser = std::move(browser);
  settings.article_first = article_first_from(env).value_or(config.reader == "article");
  // Either source can switch history off and neither can switch it back on: "history": false in
  // the file holds whatever the variable says.
  settings.history = config.history && env.get("PRESSBY_HISTORY") != "off";
  settings.sync_pause = milliseconds_from(env, "PRESSBY_SYNC_PAUSE_MS").value_or(kSyncPause);
  // Repair leaves valid UTF-8 unchanged, so comparing the result with the input is the validity
  // test.
  if (auto session = env.get("WT_SESSION")) settings.unicode_marks = to_valid_utf8(*session) == *session;
  settings.summary = summary_from(env, file);
  // Reads the history setting merged above, so it must stay after that line.
  settings.pages = settings.history && config.pages && env.get("PRESSBY_PAGES") != "off";
  settings.pages_max_mib = config.pages_max_mib;
  settings.offline = env.get("PRESSBY_OFFLINE") == "1";
  return settings;
}

Context Context::from(Env env, const ConfigFile& file, bool stdout_is_tty) {
  Context context{.env = {}, .settings = Settings::resolve(env, file), .stdout_is_tty = stdout_is_tty, .color = false};
  // Both the settings and the colour are read from env before it is moved into the context; moving
  // it earlier would leave them reading a moved-from object.
  context.color = decide_color(env, stdout_is_tty);
  context.env = std::move(env);
  return context;
}

Context Context::from_env(Env env, bool stdout_is_tty) {
  // Read in a statement of its own, because the next one moves env away.
  const ConfigFile file = read_config_file(env);
  return from(std::move(env), file, stdout_is_tty);
}

}  // namespace pressby
