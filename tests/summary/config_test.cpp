// The configuration file: where it lives, the display form of the token, and every way reading it fails.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "core/failure.hpp"
#include "summary/config.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using testing::CaptureFd;
using testing::TempDir;

struct ConfigCase {
  const char* name;
  std::string content;
  std::optional<std::string> token;  // nullopt: reading fails with status 1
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
    EXPECT_EQ(load_config(env).cohere_token, *param.token);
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
    ::testing::Values(ConfigCase{"String", R"({"cohere_token": "ab\"c\\d\u00e9", "other": 1})", "ab\"c\\d\xc3\xa9"},
                      ConfigCase{"Number", R"({"cohere_token": 42})", "42"},
                      ConfigCase{"Boolean", R"({"cohere_token": true})", "true"},
                      ConfigCase{"NullMember", R"({"cohere_token": null})", "null"},
                      ConfigCase{"ObjectMember", R"({"cohere_token": {"a": [1, "x"]}})", R"({"a":[1,"x"]})"},
                      ConfigCase{"EmptyObject", "{}", "null"}, ConfigCase{"Array", "[]", "null"},
                      ConfigCase{"TopLevelString", R"("cohere_token")", "null"},
                      ConfigCase{"Latin1", "{\"cohere_token\": \"caf\xe9\"}", std::nullopt}),
    [](const auto& case_info) { return case_info.param.name; });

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
    Context context = Context::from_env(Env{}, false);
    context.color = color;
    CaptureFd out(1);
    try {
      report_missing_config(context);
    } catch (const ExitRequest& end) {
      EXPECT_EQ(end.status, 1);
    }
    std::string path = color ? "\x1b[33m$HOME/.config/pressby.json\x1b[0m" : "$HOME/.config/pressby.json";
    EXPECT_EQ(out.finish(),
              "Failed to get config cohere_token\nConfigure yout Cohere token in config file " + path + "\n");
  }
}

}  // namespace
}  // namespace pressby
