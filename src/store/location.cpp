#include "store/location.hpp"

#include <nlohmann/json.hpp>

namespace pressby::store {
namespace {

constexpr std::string_view kFileName = "history.sqlite3";

bool is_absolute(std::string_view path) { return path.starts_with('/'); }

// Looks only at the top level of the document: members deeper down, however deep, are counted past
// without being kept, so no file can make this read costly.
class HistoryMember : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool off() const { return off_; }

  bool null() override { return value(false); }
  bool boolean(bool val) override { return value(!val); }
  bool number_integer(number_integer_t) override { return value(false); }
  bool number_unsigned(number_unsigned_t) override { return value(false); }
  bool number_float(number_float_t, const string_t&) override { return value(false); }
  bool string(string_t&) override { return value(false); }
  bool binary(binary_t&) override { return value(false); }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t& name) override {
    if (depth_ == 1) at_history_ = name == "history";
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    off_ = false;
    return false;
  }

 private:
  // A scalar: it counts when it is the value of the top-level "history" member.
  bool value(bool is_false) {
    if (depth_ == 1 && at_history_) off_ = is_false;
    return true;
  }
  bool open() {
    if (depth_ == 1 && at_history_) off_ = false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  bool at_history_ = false;
  bool off_ = false;
};

}  // namespace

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

std::string folder_of(std::string_view path, PathStyle style) {
  const std::size_t at = style == PathStyle::Windows ? path.find_last_of("\\/") : path.rfind('/');
  if (at == std::string_view::npos) return ".";
  if (at == 0) return "/";
  return std::string(path.substr(0, at));
}

bool config_turns_history_off(std::string_view config_text) {
  HistoryMember reader;
  const bool complete = nlohmann::json::sax_parse(config_text, &reader, nlohmann::json::input_format_t::json, true);
  return complete && reader.off();
}

bool history_enabled(const Env& env, const std::optional<std::string>& config_text) {
  if (auto value = env.get("PRESSBY_HISTORY"); value && *value == "off") return false;
  return !(config_text && config_turns_history_off(*config_text));
}

}  // namespace pressby::store
