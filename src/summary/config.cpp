/*
 * Finds the configuration file under the home folder, reads it and turns its JSON into a Config.
 * load_config runs the chain: path, bounded read, UTF-8 check, parse. Trouble along that chain
 * ends the program with a message, whereas parse_config by itself touches no file and returns its
 * error to the caller.
 */
#include "summary/config.hpp"

#include "core/ascii.hpp"
#include "core/failure.hpp"
#include "core/output.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "summary/json.hpp"
#include "sys/file.hpp"
#include "sys/paths.hpp"

namespace pressby {
namespace {

bool is_valid_utf8(std::string_view text) { return to_valid_utf8(text) == text; }

[[noreturn]] void fail_reading(std::string_view description) {
  print_err("Failed to read config file: " + std::string(description) + "\n");
  end_with_status(1);
}

// Reads the file only when it is a regular file of at most kConfigSizeLimit bytes: a device or a FIFO
// in its place is never read, so it cannot stall the program.
std::string read_config_text(const std::string& path) {
  auto text = sys::read_regular_file(path, kConfigSizeLimit);
  if (!text) {
    // The cases need no break: fail_reading does not return, so none runs on into the next.
    switch (text.error().kind) {
      case sys::FileRefusal::Kind::System:
        fail_reading(text.error().description);
      case sys::FileRefusal::Kind::NotRegular:
        fail_reading("not a regular file");
      case sys::FileRefusal::Kind::TooLarge:
        fail_reading("larger than 1 MiB");
    }
  }
  if (!is_valid_utf8(*text)) fail_reading("stream did not contain valid UTF-8");
  return std::move(*text);
}

// A token pasted with a line break or blanks around it still works.
std::string trimmed(std::string text) {
  // The end is trimmed first and then bounds the search for the beginning, so a blank token
  // becomes empty. For two spaces, "ab" and a line feed, end goes from 5 to 4, begin stops at 2,
  // and two characters remain.
  std::size_t end = text.size();
  while (end > 0 && is_c_space(text[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < end && is_c_space(text[begin])) ++begin;
  return text.substr(begin, end - begin);
}

// The names are compared exactly, so "Chat" with a capital is Auto, as is a value that is not a
// string.
CohereApi api_from(const nlohmann::json& document) {
  if (!document.is_object()) return CohereApi::Auto;
  auto found = document.find("cohere_api");
  if (found == document.end() || !found->is_string()) return CohereApi::Auto;
  const auto& name = found->get_ref<const std::string&>();
  if (name == "summarize") return CohereApi::Summarize;
  if (name == "chat") return CohereApi::Chat;
  return CohereApi::Auto;
}

// An empty or non-string model falls back to the default. Unlike the token, the name is not
// trimmed.
std::string model_from(const nlohmann::json& document) {
  if (document.is_object()) {
    auto found = document.find("cohere_model");
    if (found != document.end() && found->is_string() && !found->get_ref<const std::string&>().empty()) {
      return found->get<std::string>();
    }
  }
  return std::string(kDefaultChatModel);
}

}  // namespace

std::string home_path(const Env& env) {
  std::optional<std::string> home = sys::home_folder(env.get("HOME"));
  if (!home) fatal("Failed to get home path");
  // Relies on fatal not returning, as the value is dereferenced next.
  if (!is_valid_utf8(*home)) fatal("Failed to converto to string");
  return *home;
}

std::string config_path(const Env& env) { return home_path(env) + "/" + ".config/pressby.json"; }

bool config_exists(const Env& env) { return sys::path_exists(config_path(env)); }

void report_missing_config(const Context& context) {
  std::string text = "Failed to get config cohere_token\nConfigure yout Cohere token in config file ";
  text += paint("$HOME/.config/pressby.json", Color::Yellow, context.color);
  text += '\n';
  print_out(text);
  end_with_status(1);
}

std::expected<Config, std::string> parse_config(std::string_view text) {
  auto document = parse_json(text);
  if (!document) return std::unexpected(std::move(document.error()));
  return Config{.cohere_token = trimmed(member_display_form(*document, "cohere_token")),
                .cohere_api = api_from(*document),
                .cohere_model = model_from(*document)};
}

Config load_config(const Env& env) {
  auto config = parse_config(read_config_text(config_path(env)));
  if (!config) fatal(config.error());
  return std::move(*config);
}

// An empty token passes, since it holds nothing to refuse; a tab (0x09) is refused like a line
// break.
bool token_is_sendable(std::string_view token) {
  for (std::size_t i = 0; i < token.size(); ++i) {
    // Plain char may be signed, and then bytes from 0x80 up would be negative and wrongly count as
    // below 0x20.
    auto c = static_cast<unsigned char>(token[i]);
    if (c < 0x20 || c == 0x7f) return false;
    // In UTF-8 the C1 controls take two bytes, so this test needs the token and a position, not
    // one byte.
    if (is_c1_control_at(token, i)) return false;
  }
  return true;
}

}  // namespace pressby
