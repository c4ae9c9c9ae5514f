// Every setting from the two places a user writes it: one table, environment x file -> value.
#include "core/settings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pressby {
namespace {

// The file as read: no file when `text` is null, else its members or its parse problem.
ConfigFile file_of(const char* text) {
  if (text == nullptr) return std::unexpected(ConfigProblem{ConfigProblem::Kind::Missing, {}});
  auto config = parse_config(text);
  if (!config) return std::unexpected(ConfigProblem{ConfigProblem::Kind::Invalid, config.error()});
  return std::move(*config);
}

std::string shown(const std::optional<Sourced>& value) {
  if (!value) return "-";
  return (value->origin == Origin::File ? "file:" : "env:") + value->value;
}

std::string shown(bool value) { return value ? "true" : "false"; }

// Each setting as text, so one table holds them all.
const std::vector<std::pair<std::string, std::function<std::string(const Settings&)>>> kShown = {
    {"reader", [](const Settings& s) { return std::string(s.article_first ? "article" : "page"); }},
    {"history", [](const Settings& s) { return shown(s.history); }},
    {"sync pause", [](const Settings& s) { return std::to_string(s.sync_pause.count()); }},
    {"pages", [](const Settings& s) { return shown(s.pages); }},
    {"pages max", [](const Settings& s) { return std::to_string(s.pages_max_mib); }},
    {"offline", [](const Settings& s) { return shown(s.offline); }},
    {"marks", [](const Settings& s) { return shown(s.unicode_marks); }},
    {"browser", [](const Settings& s) { return s.browser.value_or("-"); }},
    {"go site", [](const Settings& s) { return s.origin(Lang::Go); }},
    {"provider",
     [](const Settings& s) {
       return std::string(s.summary.provider == SummaryProvider::OpenAi ? "openai" : "cohere");
     }},
    {"problem",
     [](const Settings& s) {
       if (!s.summary.problem) return std::string("-");
       return std::string(s.summary.problem->kind == ConfigProblem::Kind::Missing ? "missing" : "invalid");
     }},
    {"cohere base",
     [](const Settings& s) {
       return s.summary.cohere_base ? *s.summary.cohere_base : "refused: " + s.summary.cohere_base.error().description;
     }},
    {"cohere token", [](const Settings& s) { return s.summary.cohere_token; }},
    {"openai base", [](const Settings& s) { return shown(s.summary.openai_base_url); }},
    {"openai model", [](const Settings& s) { return shown(s.summary.openai_model); }},
    {"openai key", [](const Settings& s) { return shown(s.summary.openai_api_key); }},
    {"held back key",
     [](const Settings& s) {
       if (!s.summary.held_back_key) return std::string("-");
       return std::string(*s.summary.held_back_key == Origin::File ? "file" : "env");
     }},
    {"max chars", [](const Settings& s) { return std::to_string(s.summary.max_chars); }},
    {"idle", [](const Settings& s) { return std::to_string(s.summary.idle.count()); }},
};

std::string show(const Settings& settings, const std::string& name) {
  for (const auto& [setting, text] : kShown) {
    if (setting == name) return text(settings);
  }
  ADD_FAILURE() << "no setting " << name;
  return {};
}

TEST(Settings, EnvironmentAndFileResolveToOneValue) {
  struct Case {
    std::string setting;
    std::vector<std::pair<std::string, std::string>> env;
    const char* file;  // the configuration file's text; null: no file
    std::string value;
  };
  const Case cases[] = {
      // The reader's start: the variable (article or page) wins, any other value leaves it to the file.
      {"reader", {}, nullptr, "page"},
      {"reader", {}, R"({"reader": "article"})", "article"},
      {"reader", {}, R"({"reader": "Article"})", "page"},
      {"reader", {{"PRESSBY_READER", "article"}}, nullptr, "article"},
      {"reader", {{"PRESSBY_READER", "page"}}, R"({"reader": "article"})", "page"},
      {"reader", {{"PRESSBY_READER", "ARTICLE"}}, R"({"reader": "article"})", "article"},
      {"reader", {{"PRESSBY_READER", "article"}}, "{not json", "article"},
      {"reader", {}, "{not json", "page"},
      // History: either place switches it off.
      {"history", {}, nullptr, "true"},
      {"history", {{"PRESSBY_HISTORY", "off"}}, nullptr, "false"},
      {"history", {{"PRESSBY_HISTORY", "on"}}, R"({"history": false})", "false"},
      {"history", {{"PRESSBY_HISTORY", "on"}}, R"({"history": true})", "true"},
      {"history", {}, R"({"history": "false"})", "true"},
      // Pages: kept only with the history; either place switches them off.
      {"pages", {}, nullptr, "true"},
      {"pages", {{"PRESSBY_PAGES", "off"}}, nullptr, "false"},
      {"pages", {{"PRESSBY_PAGES", "on"}}, R"({"pages": true})", "true"},
      {"pages", {}, R"({"pages": false})", "false"},
      {"pages", {}, R"({"history": false})", "false"},
      {"pages", {{"PRESSBY_HISTORY", "off"}}, nullptr, "false"},
      {"pages max", {}, nullptr, "256"},
      {"pages max", {}, R"({"pages_max_mib": 8})", "8"},
      {"offline", {}, nullptr, "false"},
      {"offline", {{"PRESSBY_OFFLINE", "1"}}, nullptr, "true"},
      {"offline", {{"PRESSBY_OFFLINE", "yes"}}, nullptr, "false"},
      {"sync pause", {}, nullptr, "1000"},
      {"sync pause", {{"PRESSBY_SYNC_PAUSE_MS", "5"}}, nullptr, "5"},
      {"sync pause", {{"PRESSBY_SYNC_PAUSE_MS", "5ms"}}, nullptr, "1000"},
      {"marks", {{"WT_SESSION", "{0b1a}"}}, nullptr, "true"},
      {"marks", {{"WT_SESSION", "\xff"}}, nullptr, "false"},
      {"marks", {}, nullptr, "false"},
      {"browser", {{"BROWSER", "w3m"}}, nullptr, "w3m"},
      {"browser", {{"BROWSER", ""}}, nullptr, "-"},
      {"go site", {}, nullptr, "https://golangweekly.com"},
      {"go site", {{"PRESSBY_SITE_GO", "http://127.0.0.1:9/go//"}}, nullptr, "http://127.0.0.1:9/go"},
      // The provider: the file decides; without a file, the environment may name a server alone.
      {"provider", {}, nullptr, "cohere"},
      {"provider", {}, R"({"summary_provider": "openai"})", "openai"},
      {"provider", {{"OPENAI_BASE_URL", "http://localhost:1/v1"}, {"OPENAI_MODEL", "m"}}, nullptr, "openai"},
      {"provider", {{"OPENAI_BASE_URL", "http://localhost:1/v1"}}, nullptr, "cohere"},
      {"provider", {{"OPENAI_BASE_URL", "http://localhost:1/v1"}, {"OPENAI_MODEL", ""}}, nullptr, "cohere"},
      {"provider", {{"OPENAI_BASE_URL", "http://localhost:1/v1"}, {"OPENAI_MODEL", "m"}}, "{}", "cohere"},
      {"problem", {}, nullptr, "missing"},
      {"problem", {}, "{}", "-"},
      {"problem", {{"OPENAI_BASE_URL", "http://localhost:1/v1"}, {"OPENAI_MODEL", "m"}}, nullptr, "-"},
      {"problem", {{"OPENAI_BASE_URL", "http://localhost:1/v1"}, {"OPENAI_MODEL", "m"}}, "[", "invalid"},
      // The Cohere base: https, or plain http to this machine only, never with user information.
      {"cohere base", {}, nullptr, "https://api.cohere.ai"},
      {"cohere base", {{"PRESSBY_COHERE_URL", "http://127.0.0.1:8/"}}, nullptr, "http://127.0.0.1:8"},
      {"cohere base",
       {{"PRESSBY_COHERE_URL", "http://127.0.0.1.example.org/"}},
       nullptr,
       "refused: PRESSBY_COHERE_URL http://127.0.0.1.example.org is refused: the token may only be sent over https "
       "or to a loopback host"},
      {"cohere base",
       {{"PRESSBY_COHERE_URL", "https://me:secret@api.example.org"}},
       nullptr,
       "refused: PRESSBY_COHERE_URL holds a user name or password before its host: they are neither sent nor "
       "shown, so write the address without them"},
      {"cohere token", {}, R"({"cohere_token": " tok\n"})", "tok"},
      {"cohere token", {}, nullptr, "null"},
      // An OpenAI-compatible server: file member, else variable.
      {"openai base", {}, nullptr, "-"},
      {"openai base", {{"OPENAI_BASE_URL", "http://e/v1/"}}, nullptr, "env:http://e/v1"},
      {"openai base",
       {{"OPENAI_BASE_URL", "http://e/v1"}},
       R"({"openai_base_url": "http://f/v1"})",
       "file:http://f/v1"},
      {"openai base", {{"OPENAI_BASE_URL", ""}}, nullptr, "-"},
      {"openai base", {{"OPENAI_BASE_URL", "http://e/v1"}}, R"({"openai_base_url": ""})", "env:http://e/v1"},
      {"openai model", {{"OPENAI_MODEL", "em"}}, R"({"openai_model": "fm"})", "file:fm"},
      {"openai model", {{"OPENAI_MODEL", "em"}}, "{}", "env:em"},
      // A key goes only to the base written in the same place.
      {"openai key", {{"OPENAI_API_KEY", "ek"}}, R"({"openai_base_url": "http://f/v1"})", "-"},
      {"held back key", {{"OPENAI_API_KEY", "ek"}}, R"({"openai_base_url": "http://f/v1"})", "env"},
      {"openai key", {{"OPENAI_API_KEY", "ek"}, {"OPENAI_BASE_URL", "http://e/v1"}}, "{}", "env:ek"},
      {"openai key",
       {{"OPENAI_API_KEY", "ek"}, {"OPENAI_BASE_URL", "http://e/v1"}},
       R"({"openai_api_key": "fk"})",
       "env:ek"},
      {"openai key", {{"OPENAI_BASE_URL", "http://e/v1"}}, R"({"openai_api_key": "fk"})", "-"},
      {"held back key", {{"OPENAI_BASE_URL", "http://e/v1"}}, R"({"openai_api_key": "fk"})", "file"},
      {"openai key",
       {{"OPENAI_API_KEY", "ek"}, {"OPENAI_BASE_URL", "http://e/v1"}},
       R"({"openai_base_url": "http://f/v1", "openai_api_key": "fk"})",
       "file:fk"},
      {"held back key", {}, R"({"openai_base_url": "http://f/v1", "openai_api_key": "fk"})", "-"},
      {"max chars", {}, R"({"summary_max_chars": 8})", "8"},
      {"max chars", {}, nullptr, "200000"},
      {"idle", {}, R"({"summary_idle_seconds": 2.0})", "2"},
      {"idle", {}, R"({"summary_idle_seconds": 0})", "300"},
  };
  for (const Case& c : cases) {
    Env env;
    for (const auto& [name, value] : c.env) env.set(name, value);
    const Settings settings = Settings::resolve(env, file_of(c.file));
    EXPECT_EQ(show(settings, c.setting), c.value) << c.setting << " with file " << (c.file ? c.file : "(none)");
  }
}

TEST(Settings, TheReaderMemberIsATopLevelString) {
  struct Case {
    std::string_view text;
    bool article;
  };
  const Case cases[] = {
      {R"({"reader": "article"})", true},
      {R"({"reader": "page", "reader": "article"})", true},  // the last one counts
      {R"({"reader": "article", "reader": "page"})", false},
      {R"({"reader": "art\u0069cle"})", true},
      {R"({"reader": true})", false},
      {R"({"reader": ["article"]})", false},
      {R"({"nested": {"reader": "article"}})", false},
      {R"([{"reader": "article"}])", false},
      {R"("article")", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Settings::resolve(Env{}, file_of(std::string(c.text).c_str())).article_first, c.article) << c.text;
  }
}

}  // namespace
}  // namespace pressby
