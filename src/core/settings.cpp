#include "core/settings.hpp"

#include "core/text.hpp"
#include "core/url.hpp"

namespace pressby {
namespace {

struct SiteDefault {
  Lang lang;
  std::string_view variable;
  std::string_view origin;
};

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

std::expected<std::string, Error> cohere_base_from(const Env& env) {
  auto value = env.get("PRESSBY_COHERE_URL");
  if (!value) return std::string(kCohereDefault);
  std::string base = without_trailing_slash(*value);
  if (base.starts_with("https://")) return base;
  if (base.starts_with("http://")) {
    auto host = host_of(base);
    if (host == "127.0.0.1" || host == "localhost" || host == "[::1]") return base;
    return std::unexpected(Error{"PRESSBY_COHERE_URL " + strip_controls(base) +
                                 " is refused: the token may only be sent over https or to a loopback host"});
  }
  return std::unexpected(Error{"PRESSBY_COHERE_URL " + strip_controls(base) + " is not an http or https address"});
}

}  // namespace

Settings Settings::from_env(const Env& env) {
  Settings settings{.origins = {}, .cohere_base = cohere_base_from(env), .browser = std::nullopt, .offline = false};
  for (const auto& site : kSites) {
    auto value = env.get(site.variable);
    settings.origins[static_cast<std::size_t>(site.lang)] =
        value ? without_trailing_slash(*value) : std::string(site.origin);
  }
  if (auto browser = env.get("BROWSER"); browser && !browser->empty()) settings.browser = *browser;
  settings.offline = env.get("PRESSBY_OFFLINE") == std::optional<std::string>("1");
  return settings;
}

Context Context::from_env(Env env, bool stdout_is_tty) {
  Context context{.env = {}, .settings = Settings::from_env(env), .stdout_is_tty = stdout_is_tty, .color = false};
  context.color = decide_color(env, stdout_is_tty);
  context.env = std::move(env);
  return context;
}

}  // namespace pressby
