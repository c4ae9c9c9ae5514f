#include "cli/reader_mode.hpp"

#include <nlohmann/json.hpp>

#include "sys/file.hpp"
#include "sys/paths.hpp"

namespace pressby {
namespace {

constexpr std::string_view kVariable = "PRESSBY_READER";
constexpr std::string_view kMember = "reader";
constexpr std::string_view kArticle = "article";
constexpr std::string_view kPage = "page";

// The configuration file is a few hundred bytes; anything larger is no configuration of ours.
constexpr std::size_t kConfigLimit = 1'048'576;

// Looks only at the top level of the document: members deeper down are counted past without being
// kept, so no file can make this read costly. The last "reader" member counts, as it would in a
// parsed object.
class ReaderMember : public nlohmann::json_sax<nlohmann::json> {
 public:
  const std::optional<std::string>& value() const { return value_; }

  bool null() override { return scalar(std::nullopt); }
  bool boolean(bool) override { return scalar(std::nullopt); }
  bool number_integer(number_integer_t) override { return scalar(std::nullopt); }
  bool number_unsigned(number_unsigned_t) override { return scalar(std::nullopt); }
  bool number_float(number_float_t, const string_t&) override { return scalar(std::nullopt); }
  bool string(string_t& text) override { return scalar(std::move(text)); }
  bool binary(binary_t&) override { return scalar(std::nullopt); }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t& name) override {
    if (depth_ == 1) at_member_ = name == kMember;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool scalar(std::optional<std::string> value) {
    if (depth_ == 1 && at_member_) value_ = std::move(value);
    return true;
  }
  bool open() {
    if (depth_ == 1 && at_member_) value_.reset();
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  bool at_member_ = false;
  std::optional<std::string> value_;
};

}  // namespace

StoryView decide_reader_mode(const Env& env, const std::optional<std::string>& configured) {
  if (auto value = env.get(kVariable); value && (*value == kArticle || *value == kPage)) {
    return *value == kArticle ? StoryView::Article : StoryView::Page;
  }
  return configured == kArticle ? StoryView::Article : StoryView::Page;
}

std::optional<std::string> configured_reader(std::string_view config_text) {
  ReaderMember reader;
  const bool complete = nlohmann::json::sax_parse(config_text, &reader, nlohmann::json::input_format_t::json, true);
  if (!complete) return std::nullopt;
  return reader.value();
}

std::optional<std::string> reader_member_of_config_file(const Env& env) {
  auto home = sys::home_folder(env.get("HOME"));
  if (!home) return std::nullopt;
  auto text = sys::read_regular_file(*home + "/.config/pressby.json", kConfigLimit);
  if (!text) return std::nullopt;
  return configured_reader(*text);
}

StoryView reader_mode(const Env& env) { return decide_reader_mode(env, reader_member_of_config_file(env)); }

}  // namespace pressby
