/*
 * Settles whether a story starts from its article or its whole page: a recognised environment
 * value wins, then the configured one, and the page is the default.
 */
#include "cli/reader_mode.hpp"

#include "core/config.hpp"

namespace pressby {
namespace {

constexpr std::string_view kVariable = "PRESSBY_READER";
constexpr std::string_view kArticle = "article";
constexpr std::string_view kPage = "page";

}  // namespace

StoryView decide_reader_mode(const Env& env, const std::optional<std::string>& configured) {
  if (auto value = env.get(kVariable); value && (*value == kArticle || *value == kPage)) {
    return *value == kArticle ? StoryView::Article : StoryView::Page;
  }
  // An empty optional never equals the text, so no configured value gives Page, as does "Article"
  // with a capital.
  return configured == kArticle ? StoryView::Article : StoryView::Page;
}

std::optional<std::string> configured_reader(std::string_view config_text) {
  auto config = parse_config(config_text);
  if (!config) return std::nullopt;
  return std::move(config->reader);
}

std::optional<std::string> reader_member_of_config_file(const Env& env) { return read_config_quietly(env).reader; }

// The file is read even when the variable decides.
StoryView reader_mode(const Env& env) { return decide_reader_mode(env, reader_member_of_config_file(env)); }

}  // namespace pressby
