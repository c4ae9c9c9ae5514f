/*
 * Builds the path of the history file from the environment, the path style and the home folder by
 * string work alone, then derives the page store's path from that file's folder, so the two stay
 * side by side.
 */
#include "store/location.hpp"

namespace pressby::store {
namespace {

constexpr std::string_view kFileName = "history.sqlite3";

bool is_absolute(std::string_view path) { return path.starts_with('/'); }

}  // namespace

// On Windows `home` is never consulted. Elsewhere a relative XDG_STATE_HOME falls through to it,
// and a trailing separator is not doubled: "/s" and "/s/" both give "/s/pressby/history.sqlite3".
std::optional<std::string> history_path(const Env& env, PathStyle style, const std::optional<std::string>& home) {
  if (style == PathStyle::Windows) {
    auto local = env.get("LOCALAPPDATA");
    if (!local || local->empty()) return std::nullopt;
    std::string path = *local;
    if (!path.ends_with('\\') && !path.ends_with('/')) path += '\\';
    return path + "pressby\\" + std::string(kFileName);
  }
  // The XDG rule: a relative value is ignored, as if it were not set.
  if (auto state = env.get("XDG_STATE_HOME"); state && is_absolute(*state)) {
    std::string path = *state;
    if (!path.ends_with('/')) path += '/';
    return path + "pressby/" + std::string(kFileName);
  }
  if (!home || home->empty()) return std::nullopt;
  std::string path = *home;
  if (!path.ends_with('/')) path += '/';
  return path + ".local/state/pressby/" + std::string(kFileName);
}

// "/a/b" gives "/a", a bare "b" gives ".", and "/b" gives "/" rather than an empty string.
std::string folder_of(std::string_view path, PathStyle style) {
  const std::size_t at = style == PathStyle::Windows ? path.find_last_of("\\/") : path.rfind('/');
  if (at == std::string_view::npos) return ".";
  if (at == 0) return "/";
  return std::string(path.substr(0, at));
}

std::string pages_path_beside(std::string_view history_file, PathStyle style) {
  const char separator = style == PathStyle::Windows ? '\\' : '/';
  return folder_of(history_file, style) + separator + "pages.sqlite3";
}

}  // namespace pressby::store
