#include "summary/config.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/failure.hpp"
#include "core/file_descriptor.hpp"
#include "core/text.hpp"
#include "summary/json.hpp"

namespace pressby {
namespace {

bool is_valid_utf8(std::string_view text) { return to_valid_utf8(text) == text; }

// The home folder from the password database, for processes started without HOME.
std::optional<std::string> home_from_passwd() {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  return std::string(found->pw_dir);
}

[[noreturn]] void fail_reading(std::string_view description) {
  std::fprintf(stderr, "Failed to read config file: %.*s\n", static_cast<int>(description.size()), description.data());
  std::fflush(stderr);
  end_with_status(1);
}

// Reads the file only when it is a regular file of at most kConfigSizeLimit bytes. Opening without
// blocking keeps a FIFO in its place from stalling the program (the open waits for a writer
// otherwise); the type is then checked on the open descriptor, so a device or a FIFO is never read.
std::string read_config_text(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) fail_reading(std::strerror(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) fail_reading(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) fail_reading(std::strerror(EISDIR));
  if (!S_ISREG(info.st_mode)) fail_reading("not a regular file");
  if (static_cast<std::uintmax_t>(info.st_size) > kConfigSizeLimit) fail_reading("larger than 1 MiB");
  std::string text;
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(file.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail_reading(std::strerror(errno));
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    // The file may have grown since fstat.
    if (text.size() > kConfigSizeLimit) fail_reading("larger than 1 MiB");
  }
  if (!is_valid_utf8(text)) fail_reading("stream did not contain valid UTF-8");
  return text;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A token pasted with a line break or blanks around it still works.
std::string trimmed(std::string text) {
  std::size_t end = text.size();
  while (end > 0 && is_blank(text[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < end && is_blank(text[begin])) ++begin;
  return text.substr(begin, end - begin);
}

CohereApi api_from(const nlohmann::json& document) {
  if (!document.is_object()) return CohereApi::Auto;
  auto found = document.find("cohere_api");
  if (found == document.end() || !found->is_string()) return CohereApi::Auto;
  const auto& name = found->get_ref<const std::string&>();
  if (name == "summarize") return CohereApi::Summarize;
  if (name == "chat") return CohereApi::Chat;
  return CohereApi::Auto;
}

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
  std::optional<std::string> home = env.get("HOME");
  if (!home || home->empty()) home = home_from_passwd();
  if (!home) fatal("Failed to get home path");
  if (!is_valid_utf8(*home)) fatal("Failed to converto to string");
  return *home;
}

std::string config_path(const Env& env) { return home_path(env) + "/" + ".config/pressby.json"; }

bool config_exists(const Env& env) {
  struct stat info {};
  return ::stat(config_path(env).c_str(), &info) == 0;
}

void report_missing_config(const Context& context) {
  std::string text = "Failed to get config cohere_token\nConfigure yout Cohere token in config file ";
  text += paint("$HOME/.config/pressby.json", Color::Yellow, context.color);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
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

bool token_is_sendable(std::string_view token) {
  for (std::size_t i = 0; i < token.size(); ++i) {
    auto c = static_cast<unsigned char>(token[i]);
    if (c < 0x20 || c == 0x7f) return false;
    // C1 controls U+0080..U+009F.
    if (c == 0xc2 && i + 1 < token.size() && static_cast<unsigned char>(token[i + 1]) <= 0x9f &&
        static_cast<unsigned char>(token[i + 1]) >= 0x80) {
      return false;
    }
  }
  return true;
}

}  // namespace pressby
