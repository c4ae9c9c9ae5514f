// The configuration module: where the file is (one home rule), its members as values, and the one read
// whose problem is kept: told by a summary (every failure as exactly as before), while the switches take
// every member's default, under one size limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/config.hpp"
#include "core/failure.hpp"
#include "support/bounded_child.hpp"
#include "support/scoped.hpp"
#include "sys/file.hpp"
#include "sys/paths.hpp"

namespace pressby {
namespace {

using testing::CaptureFd;
using testing::TempDir;

// The file read once, and its problem told as a summary tells it.
Config load_config(const Env& env) {
  ConfigFile file = read_config_file(env);
  if (!file) report_config_problem(file.error(), false);
  return std::move(*file);
}

// The same read as the switches see it: every default when there is a problem.
Config read_config_quietly(const Env& env) { return read_config_file(env).value_or(Config{}); }

bool config_exists(const Env& env) { return sys::path_exists(config_path(env)); }

struct ConfigCase {
  const char* name;
  std::string content;
  std::optional<std::string> token;  // nullopt: reading fails with status 1
  CohereApi api = CohereApi::Auto;
  std::string model = "command-a-03-2025";
  bool history = true;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class ConfigContent : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigContent, GivesTheDisplayFormOrFailsToRead) {
  const ConfigCase& param = GetParam();
  TempDir home;
  home.write(".config/pressby.json", param.content);
  Env env{{"HOME", home.path()}};
  ASSERT_TRUE(config_exists(env));
  if (param.token) {
    Config config = load_config(env);
    EXPECT_EQ(config.cohere_token, *param.token);
    EXPECT_EQ(config.cohere_api, param.api);
    EXPECT_EQ(config.cohere_model, param.model);
    EXPECT_EQ(config.history, param.history);
    // The quiet read finds the same members in the same file.
    const Config quiet = read_config_quietly(env);
    EXPECT_EQ(quiet.cohere_token, *param.token);
    EXPECT_EQ(quiet.cohere_api, param.api);
    EXPECT_EQ(quiet.cohere_model, param.model);
    EXPECT_EQ(quiet.history, param.history);
    return;
  }
  CaptureFd err(2);
  try {
    load_config(env);
    ADD_FAILURE() << "expected an orderly end";
  } catch (const ExitRequest& end) {
    EXPECT_EQ(end.status, 1);
  }
  std::string text = err.finish();
  EXPECT_TRUE(text.starts_with("Failed to read config file: ")) << text;
  EXPECT_TRUE(text.ends_with("\n")) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigContent,
    ::testing::Values(
        ConfigCase{"String", R"({"cohere_token": "ab\"c\\d\u00e9", "other": 1})", "ab\"c\\d\xc3\xa9"},
        ConfigCase{"Number", R"({"cohere_token": 42})", "42"},
        ConfigCase{"Boolean", R"({"cohere_token": true})", "true"},
        ConfigCase{"NullMember", R"({"cohere_token": null})", "null"},
        ConfigCase{"ObjectMember", R"({"cohere_token": {"a": [1, "x"]}})", R"({"a":[1,"x"]})"},
        ConfigCase{"EmptyObject", "{}", "null"}, ConfigCase{"Array", "[]", "null"},
        ConfigCase{"TopLevelString", R"("cohere_token")", "null"},
        ConfigCase{"Latin1", "{\"cohere_token\": \"caf\xe9\"}", std::nullopt},
        ConfigCase{"TokenWithAPastedLineBreak", "{\"cohere_token\": \"tok-1\\n\"}", "tok-1"},
        ConfigCase{"TokenWithBlanksAround", "{\"cohere_token\": \" \\t tok-1 \\r\\n\"}", "tok-1"},
        ConfigCase{"TokenWithALineBreakInside", "{\"cohere_token\": \"a\\r\\nb\"}", "a\r\nb"},
        ConfigCase{"SummarizeApi", R"({"cohere_token": "t", "cohere_api": "summarize"})", "t", CohereApi::Summarize},
        ConfigCase{"ChatApiAndModel", R"({"cohere_token": "t", "cohere_api": "chat", "cohere_model": "m-2"})", "t",
                   CohereApi::Chat, "m-2"},
        ConfigCase{"OtherApiIsAuto", R"({"cohere_token": "t", "cohere_api": "Chat"})", "t"},
        ConfigCase{"ApiThatIsNoStringIsAuto", R"({"cohere_token": "t", "cohere_api": 1})", "t"},
        ConfigCase{"EmptyModelIsTheDefault", R"({"cohere_token": "t", "cohere_model": ""})", "t"},
        ConfigCase{"ModelThatIsNoStringIsTheDefault", R"({"cohere_token": "t", "cohere_model": 4})", "t"},
        ConfigCase{"HistoryFalseSwitchesItOff", R"({"cohere_token": "t", "history": false})", "t", CohereApi::Auto,
                   "command-a-03-2025", false},
        ConfigCase{"HistoryTrue", R"({"history": true})", "null"},
        ConfigCase{"HistoryAsAString", R"({"history": "false"})", "null"},
        ConfigCase{"HistoryAsZero", R"({"history": 0})", "null"},
        ConfigCase{"HistoryNull", R"({"history": null})", "null"},
        ConfigCase{"HistoryDeeperDown", R"({"nested": {"history": false}})", "null"},
        ConfigCase{"HistoryTheLastOfTwoCounts", R"({"history": false, "history": true})", "null"},
        ConfigCase{"HistoryInsideAnArray", R"([{"history": false}])", "null"}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(Config, SummaryProviderMembersAreReadOrKeepTheirDefaults) {
  struct Case {
    const char* text;
    SummaryProvider provider;
    std::optional<std::string> base;
    bool allow_http;
    std::size_t max_chars;
    std::chrono::seconds idle;
  };
  const Case cases[] = {
      {R"({})", SummaryProvider::Cohere, std::nullopt, false, 200'000, std::chrono::seconds(300)},
      {R"({"summary_provider": "openai", "openai_base_url": "http://127.0.0.1:8080/v1", "openai_allow_http": true,
           "summary_max_chars": 8000, "summary_idle_seconds": 600})",
       SummaryProvider::OpenAi, "http://127.0.0.1:8080/v1", true, 8000, std::chrono::seconds(600)},
      {R"({"summary_provider": "OpenAI", "openai_base_url": "", "openai_allow_http": "yes",
           "summary_max_chars": 0, "summary_idle_seconds": -5})",
       SummaryProvider::Cohere, std::nullopt, false, 200'000, std::chrono::seconds(300)},
      {R"({"summary_max_chars": 1.5, "summary_idle_seconds": 30.0})", SummaryProvider::Cohere, std::nullopt, false,
       200'000, std::chrono::seconds(30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto config = parse_config(c.text);
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->summary_provider, c.provider);
    EXPECT_EQ(config->openai_base_url, c.base);
    EXPECT_EQ(config->openai_allow_http, c.allow_http);
    EXPECT_EQ(config->summary_max_chars, c.max_chars);
    EXPECT_EQ(config->summary_idle_seconds, c.idle);
  }
}

TEST(Config, PageMembersAreReadOrKeepTheirDefaults) {
  struct Case {
    const char* text;
    bool pages;
    std::uint64_t max_mib;
  };
  const Case cases[] = {
      {R"({})", true, 256},
      {R"({"pages": false, "pages_max_mib": 64})", false, 64},
      {R"({"pages": "no", "pages_max_mib": 0})", true, 256},
      {R"({"pages": 0, "pages_max_mib": -3})", true, 256},
      {R"({"pages_max_mib": 1.5})", true, 256},
      {R"({"pages_max_mib": 1e12})", true, 1'000'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto config = parse_config(c.text);
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->pages, c.pages);
    EXPECT_EQ(config->pages_max_mib, c.max_mib);
  }
}

TEST(Config, PathIsHomeThenTheFixedName) {
  EXPECT_EQ(config_path(Env{{"HOME", "/home/ada"}}), "/home/ada/.config/pressby.json");
  EXPECT_EQ(config_path(Env{{"HOME", "C:\\Users\\ada"}}), "C:\\Users\\ada/.config/pressby.json");
}

TEST(Config, HomeFallsBackToThePasswordDatabase) {
  std::string home = home_path(Env{});
  EXPECT_FALSE(home.empty());
  EXPECT_EQ(home.front(), '/');
}

TEST(Config, HomeThatIsNotUnicodeIsAFatalStop) {
  try {
    home_path(Env{{"HOME", "/home/\xff"}});
    ADD_FAILURE() << "expected a fatal stop";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.message(), "Failed to converto to string");
  }
}

TEST(Config, MissingFileIsNotThere) {
  TempDir home;
  EXPECT_FALSE(config_exists(Env{{"HOME", home.path()}}));
  const ConfigFile file = read_config_file(Env{{"HOME", home.path()}});
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind, ConfigProblem::Kind::Missing);
}

TEST(Config, DirectoryInPlaceOfTheFileExistsButCannotBeRead) {
  TempDir home;
  home.write(".config/pressby.json/keep", "");
  Env env{{"HOME", home.path()}};
  ASSERT_TRUE(config_exists(env));
  CaptureFd err(2);
  EXPECT_THROW(load_config(env), ExitRequest);
  EXPECT_TRUE(err.finish().starts_with("Failed to read config file: "));
}

// What sits at the path instead of a small regular file. Each is refused with the read failure,
// at once: nothing blocks on a FIFO without a writer, nothing reads a device without end.
TEST(Config, OnlyASmallRegularFileIsRead) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
  };
  const std::string large = "{\"cohere_token\": \"t\", \"pad\": \"" + std::string(1'048'576, 'a') + "\"}";
  std::vector<Case> cases = {
      {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"symbolic link to /dev/zero",
       [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
      {"character device", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0); }},
      {"directory", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }},
      {"file over 1 MiB", [&large](const std::string& path) { ASSERT_EQ(::symlink("big.json", path.c_str()), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    home.write(".config/big.json", large);
    c.make(home.path() + "/.config/pressby.json");
    Env env{{"HOME", home.path()}};
    ASSERT_TRUE(config_exists(env));
    auto outcome = testing::run_in_child([&env] { load_config(env); }, std::chrono::seconds(30));
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.output.starts_with("Failed to read config file: ")) << outcome.output;
    EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << outcome.output;
  }
}

TEST(Config, FileOfExactlyTheLimitIsRead) {
  const std::string head = "{\"cohere_token\": \"tok\", \"pad\": \"";
  TempDir home;
  home.write(".config/pressby.json", head + std::string(1'048'576 - head.size() - 2, 'a') + "\"}");
  EXPECT_EQ(load_config(Env{{"HOME", home.path()}}).cohere_token, "tok");
}

// Writing a value back as text recurses per level: deeper documents are invalid JSON for the program.
TEST(Config, NestingBeyondTheLimitIsInvalidJson) {
  auto nested = [](std::size_t arrays) {
    return "{\"cohere_token\": " + std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  TempDir home;
  Env env{{"HOME", home.path()}};
  home.write(".config/pressby.json", nested(511));  // 512 levels with the top-level object
  EXPECT_EQ(load_config(env).cohere_token, std::string(511, '[') + std::string(511, ']'));

  for (std::size_t arrays : {std::size_t{512}, std::size_t{400'000}}) {
    SCOPED_TRACE(arrays);
    home.write(".config/pressby.json", nested(arrays));
    auto outcome = testing::run_in_child([&env] { load_config(env); });
    EXPECT_EQ(outcome.status, 101);
    EXPECT_NE(outcome.fatal.find("parse error"), std::string::npos) << outcome.fatal;
  }
}

TEST(Config, TokenWithAControlCharacterIsNotSendable) {
  struct Case {
    std::string token;
    bool sendable;
  };
  for (const Case& c : std::vector<Case>{{"tok-123_ABC.x", true},
                                         {"t\xc3\xa9", true},
                                         {"null", true},
                                         {"abc\r\nX-Injected: yes", false},
                                         {"a\nb", false},
                                         {"a\tb", false},
                                         {std::string("a\0b", 3), false},
                                         {"a\x7f", false},
                                         {"a\xc2\x85", false}}) {
    EXPECT_EQ(token_is_sendable(c.token), c.sendable) << c.token;
  }
}

TEST(Config, InvalidJsonIsAFatalStopThatDoesNotQuoteTheToken) {
  for (std::string content : {std::string(""), std::string(R"({"cohere_token": "s3cret-token)"),
                              std::string(R"({"cohere_token": "s3cret-token" "x"})")}) {
    TempDir home;
    home.write(".config/pressby.json", content);
    try {
      load_config(Env{{"HOME", home.path()}});
      ADD_FAILURE() << "expected a fatal stop for " << content;
    } catch (const FatalError& error) {
      EXPECT_NE(error.message().find("parse error"), std::string::npos) << error.message();
      EXPECT_EQ(error.message().find("s3cret"), std::string::npos) << error.message();
    }
  }
}

TEST(Config, MissingConfigReportPrintsTwoLinesWithTheYellowPath) {
  for (bool color : {false, true}) {
    CaptureFd out(1);
    try {
      report_config_problem(ConfigProblem{ConfigProblem::Kind::Missing, {}}, color);
    } catch (const ExitRequest& end) {
      EXPECT_EQ(end.status, 1);
    }
    std::string path = color ? "\x1b[33m$HOME/.config/pressby.json\x1b[0m" : "$HOME/.config/pressby.json";
    EXPECT_EQ(out.finish(),
              "Failed to get config cohere_token\nConfigure yout Cohere token in config file " + path + "\n");
  }
}

// The home rule as a function of what the environment and the system say. On Windows the profile
// folder counts whatever HOME says (Git Bash and MSYS set one of their own), so every member, the
// history switch included, comes from the file that holds the token.
TEST(ConfigHome, OneRuleFromTheEnvironmentsValues) {
  using sys::PathStyle;
  struct Case {
    const char* name;
    PathStyle style;
    std::optional<std::string> home_variable;
    std::optional<std::string> account;
    std::optional<std::string> home;
    bool asks_the_account;
  };
  const Case cases[] = {
      {"POSIX: HOME first", PathStyle::Posix, "/home/ada", "/var/lib/ada", "/home/ada", false},
      {"POSIX: an empty HOME is none", PathStyle::Posix, "", "/var/lib/ada", "/var/lib/ada", true},
      {"POSIX: no HOME", PathStyle::Posix, std::nullopt, "/var/lib/ada", "/var/lib/ada", true},
      {"POSIX: nothing known", PathStyle::Posix, std::nullopt, std::nullopt, std::nullopt, true},
      {"POSIX: an empty account home is none", PathStyle::Posix, std::nullopt, "", std::nullopt, true},
      {"Windows: the profile whatever HOME says", PathStyle::Windows, "/c/Users/ada", "C:\\Users\\ada",
       "C:\\Users\\ada", true},
      {"Windows: the profile without HOME", PathStyle::Windows, std::nullopt, "C:\\Users\\ada", "C:\\Users\\ada", true},
      {"Windows: no profile, whatever HOME says", PathStyle::Windows, "/c/Users/ada", std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    bool asked = false;
    const auto home = choose_home(c.style, c.home_variable, [&] {
      asked = true;
      return c.account;
    });
    EXPECT_EQ(home, c.home) << c.name;
    EXPECT_EQ(asked, c.asks_the_account) << c.name;
  }
}

// Every way the file can be unfit, read both ways: loudly with the summary's exact line and status,
// quietly with every member at its default (history on) and nothing printed. Each file would switch
// history off if it were read.
TEST(ConfigReading, LoudForSummariesQuietForTheSwitches) {
  struct Case {
    const char* name;
    std::function<void(const TempDir& home, const std::string& path)> make;
    int status;          // of the loud read
    std::string output;  // the loud read's line; for a fatal stop (101) a part of its message
  };
  const std::string off = R"({"cohere_token": "t", "history": false})";
  const std::vector<Case> cases = {
      {"missing", [](const TempDir&, const std::string&) {}, 1,
       "Failed to get config cohere_token\nConfigure yout Cohere token in config file $HOME/.config/pressby.json\n"},
      {"directory", [](const TempDir& home, const std::string&) { home.write(".config/pressby.json/keep", ""); }, 1,
       "Failed to read config file: Is a directory\n"},
      {"FIFO", [](const TempDir&, const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, 1,
       "Failed to read config file: not a regular file\n"},
      {"over the size limit",
       [&off](const TempDir& home, const std::string&) {
         home.write(".config/pressby.json", off + std::string(kConfigSizeLimit, ' '));
       },
       1, "Failed to read config file: larger than 1 MiB\n"},
      {"Latin-1",
       [](const TempDir& home, const std::string&) {
         home.write(".config/pressby.json", "{\"cohere_token\": \"caf\xe9\", \"history\": false}");
       },
       1, "Failed to read config file: stream did not contain valid UTF-8\n"},
      {"invalid JSON",
       [](const TempDir& home, const std::string&) { home.write(".config/pressby.json", R"({"history": false)"); }, 101,
       "parse error"},
      {"nested too deep",
       [](const TempDir& home, const std::string&) {
         home.write(".config/pressby.json",
                    R"({"history": false, "x": )" + std::string(600, '[') + std::string(600, ']') + "}");
       },
       101, "nested deeper than 512 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    home.write(".config/keep", "");
    c.make(home, home.path() + "/.config/pressby.json");
    const Env env{{"HOME", home.path()}};

    auto loud = testing::run_in_child([&env] { load_config(env); }, std::chrono::seconds(30));
    EXPECT_EQ(loud.status, c.status);
    if (c.status == 101) {
      EXPECT_NE(loud.fatal.find(c.output), std::string::npos) << loud.fatal;
    } else {
      EXPECT_EQ(loud.output, c.output);
    }

    auto quiet = testing::run_in_child(
        [&env] {
          const Config config = read_config_quietly(env);
          const Config defaults;
          if (config.history != defaults.history || config.cohere_token != defaults.cohere_token ||
              config.cohere_api != defaults.cohere_api || config.cohere_model != defaults.cohere_model) {
            std::_Exit(3);
          }
        },
        std::chrono::seconds(30));
    EXPECT_EQ(quiet.status, 0) << "3: a member is not its default";
    EXPECT_EQ(quiet.output, "");
  }
}

// One limit for both ways: a file of exactly kConfigSizeLimit bytes is read, one byte more is not.
TEST(ConfigReading, OneSizeLimitForBothWays) {
  const std::string head = R"({"cohere_token": "tok", "history": false})";
  TempDir home;
  const Env env{{"HOME", home.path()}};
  home.write(".config/pressby.json", head + std::string(kConfigSizeLimit - head.size(), ' '));
  EXPECT_EQ(load_config(env).cohere_token, "tok");
  EXPECT_FALSE(read_config_quietly(env).history);

  home.write(".config/pressby.json", head + std::string(kConfigSizeLimit - head.size() + 1, ' '));
  EXPECT_TRUE(read_config_quietly(env).history);
  auto loud = testing::run_in_child([&env] { load_config(env); });
  EXPECT_EQ(loud.status, 1);
  EXPECT_EQ(loud.output, "Failed to read config file: larger than 1 MiB\n");
}

}  // namespace
}  // namespace pressby
