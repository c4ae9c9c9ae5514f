#include "summary/config.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/failure.hpp"
#include "core/text.hpp"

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

std::string read_config_text(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail_reading(std::strerror(errno));
  std::string text;
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      ::close(fd);
      fail_reading(std::strerror(error));
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (!is_valid_utf8(text)) fail_reading("stream did not contain valid UTF-8");
  return text;
}

// The parser's message without its "last read" excerpt, which would quote the file (and so the token).
std::string parse_error_text(const nlohmann::json::parse_error& error) {
  std::string text = error.what();
  if (auto cut = text.find("; last read:"); cut != std::string::npos) text.erase(cut);
  return text;
}

}  // namespace

std::string json_display_form(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string member_display_form(const nlohmann::json& document, std::string_view key) {
  if (!document.is_object()) return "null";
  auto found = document.find(key);
  if (found == document.end()) return "null";
  return json_display_form(*found);
}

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

Config load_config(const Env& env) {
  std::string text = read_config_text(config_path(env));
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    fatal(parse_error_text(error));
  }
  return Config{.cohere_token = member_display_form(document, "cohere_token")};
}

}  // namespace pressby
