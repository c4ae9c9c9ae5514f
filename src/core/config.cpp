#include "core/config.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "core/failure.hpp"
#include "core/json.hpp"
#include "core/output.hpp"
#include "core/text.hpp"
#include "sys/file.hpp"

namespace pressby {
namespace {

constexpr std::string_view kFileUnderHome = ".config/pressby.json";

bool is_valid_utf8(std::string_view text) { return to_valid_utf8(text) == text; }

std::string path_under(const std::string& home) { return home + "/" + std::string(kFileUnderHome); }

// The file's text, or the words that follow "Failed to read config file: ". Only a regular file of at
// most kConfigSizeLimit bytes is read: a device or a FIFO in its place is never read, so it cannot stall
// the program.
std::expected<std::string, std::string> config_text(const std::string& path) {
  auto text = sys::read_regular_file(path, kConfigSizeLimit);
  if (!text) {
    switch (text.error().kind) {
      case sys::FileRefusal::Kind::System:
        return std::unexpected(std::move(text.error().description));
      case sys::FileRefusal::Kind::NotRegular:
        return std::unexpected("not a regular file");
      case sys::FileRefusal::Kind::TooLarge:
        return std::unexpected("larger than 1 MiB");
    }
  }
  if (!is_valid_utf8(*text)) return std::unexpected("stream did not contain valid UTF-8");
  return std::move(*text);
}

// The readers of members. Each takes the parsed document (any JSON value) and a member name, and gives
// nothing when the top level is no object, the member is absent, or its value is not of the kind read.

const nlohmann::json* member(const nlohmann::json& document, std::string_view name) {
  if (!document.is_object()) return nullptr;
  auto found = document.find(name);
  return found == document.end() ? nullptr : &*found;
}

std::optional<std::string> string_member(const nlohmann::json& document, std::string_view name) {
  const nlohmann::json* value = member(document, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::string> non_empty_string_member(const nlohmann::json& document, std::string_view name) {
  auto value = string_member(document, name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::optional<bool> bool_member(const nlohmann::json& document, std::string_view name) {
  const nlohmann::json* value = member(document, name);
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

// A whole number of at least 1 (a JSON integer, or a number with no fraction such as 300.0).
std::optional<std::uint64_t> positive_member(const nlohmann::json& document, std::string_view name) {
  const nlohmann::json* value = member(document, name);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    return number > 0 ? std::optional(number) : std::nullopt;
  }
  if (value->is_number_float()) {
    const double number = value->get<double>();
    if (number >= 1 && number <= 1e15 && number == static_cast<double>(static_cast<std::uint64_t>(number))) {
      return static_cast<std::uint64_t>(number);
    }
  }
  return std::nullopt;
}

// A string member that must be one of a few names, compared byte for byte.
template <typename Choice>
std::optional<Choice> named_member(const nlohmann::json& document, std::string_view name,
                                   std::initializer_list<std::pair<std::string_view, Choice>> names) {
  const auto value = string_member(document, name);
  if (!value) return std::nullopt;
  for (const auto& [text, choice] : names) {
    if (*value == text) return choice;
  }
  return std::nullopt;
}

// A token pasted with a line break or blanks around it still works.
std::string trimmed(std::string text) {
  std::size_t end = text.size();
  while (end > 0 && base::is_c_space(text[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < end && base::is_c_space(text[begin])) ++begin;
  return text.substr(begin, end - begin);
}

// Every member the program reads, one line each; what is absent or not taken keeps Config's default.
Config members_from(const nlohmann::json& document) {
  Config config;
  config.cohere_token = trimmed(member_display_form(document, "cohere_token"));
  config.cohere_api =
      named_member<CohereApi>(document, "cohere_api", {{"summarize", CohereApi::Summarize}, {"chat", CohereApi::Chat}})
          .value_or(config.cohere_api);
  config.cohere_model = non_empty_string_member(document, "cohere_model").value_or(config.cohere_model);
  config.history = bool_member(document, "history").value_or(config.history);
  config.pages = bool_member(document, "pages").value_or(config.pages);
  config.pages_max_mib =
      std::min<std::uint64_t>(positive_member(document, "pages_max_mib").value_or(config.pages_max_mib), 1'000'000);
  config.reader = string_member(document, "reader");
  config.summary_provider =
      named_member<SummaryProvider>(document, "summary_provider", {{"openai", SummaryProvider::OpenAi}})
          .value_or(config.summary_provider);
  config.openai_base_url = non_empty_string_member(document, "openai_base_url");
  config.openai_model = non_empty_string_member(document, "openai_model");
  config.openai_api_key = non_empty_string_member(document, "openai_api_key");
  config.openai_allow_http = bool_member(document, "openai_allow_http").value_or(config.openai_allow_http);
  config.summary_max_chars = positive_member(document, "summary_max_chars").value_or(config.summary_max_chars);
  if (auto idle = positive_member(document, "summary_idle_seconds")) {
    config.summary_idle_seconds = std::chrono::seconds(std::min<std::uint64_t>(*idle, 1'000'000'000));
  }
  return config;
}

}  // namespace

std::optional<std::string> choose_home(sys::PathStyle style, const std::optional<std::string>& home_variable,
                                       const std::function<std::optional<std::string>()>& account) {
  if (style == sys::PathStyle::Posix && home_variable && !home_variable->empty()) return home_variable;
  auto home = account();
  if (home && home->empty()) return std::nullopt;
  return home;
}

std::optional<std::string> home_folder(const Env& env) {
  return choose_home(sys::path_style(), env.get("HOME"), [] { return sys::account_home_folder(); });
}

std::string home_path(const Env& env) {
  std::optional<std::string> home = home_folder(env);
  if (!home) fatal("Failed to get home path");
  if (!is_valid_utf8(*home)) fatal("Failed to converto to string");
  return *home;
}

std::string config_path(const Env& env) { return path_under(home_path(env)); }

std::expected<Config, std::string> parse_config(std::string_view text) {
  auto document = parse_json(text);
  if (!document) return std::unexpected(std::move(document.error()));
  return members_from(*document);
}

ConfigFile read_config_file(const Env& env) {
  using Kind = ConfigProblem::Kind;
  const std::optional<std::string> home = home_folder(env);
  if (!home) return std::unexpected(ConfigProblem{Kind::NoHome, {}});
  if (!is_valid_utf8(*home)) return std::unexpected(ConfigProblem{Kind::HomeNotText, {}});
  const std::string path = path_under(*home);
  // A directory or a FIFO at the place exists: it is a file that cannot be read, not a missing one.
  if (!sys::path_exists(path)) return std::unexpected(ConfigProblem{Kind::Missing, {}});
  auto text = config_text(path);
  if (!text) return std::unexpected(ConfigProblem{Kind::Unreadable, std::move(text.error())});
  auto config = parse_config(*text);
  if (!config) return std::unexpected(ConfigProblem{Kind::Invalid, std::move(config.error())});
  return std::move(*config);
}

void report_config_problem(const ConfigProblem& problem, bool color) {
  switch (problem.kind) {
    case ConfigProblem::Kind::NoHome:
      fatal("Failed to get home path");
    case ConfigProblem::Kind::HomeNotText:
      fatal("Failed to converto to string");
    case ConfigProblem::Kind::Missing: {
      std::string text = "Failed to get config cohere_token\nConfigure yout Cohere token in config file ";
      text += paint("$HOME/.config/pressby.json", Color::Yellow, color);
      text += '\n';
      print_out(text);
      end_with_status(1);
    }
    case ConfigProblem::Kind::Unreadable:
      print_err("Failed to read config file: " + problem.detail + "\n");
      end_with_status(1);
    case ConfigProblem::Kind::Invalid:
      break;
  }
  fatal(problem.detail);
}

bool token_is_sendable(std::string_view token) {
  for (std::size_t i = 0; i < token.size(); ++i) {
    auto c = static_cast<unsigned char>(token[i]);
    if (base::is_ascii_control(c)) return false;
    if (base::is_c1_control_at(token, i)) return false;
  }
  return true;
}

}  // namespace pressby
