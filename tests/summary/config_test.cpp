// The configuration file: where it lives, the display form of the token, and every way reading it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/failure.hpp"
#include "summary/config.hpp"
#include "support/bounded_child.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using testing::CaptureFd;
using testing::TempDir;

// Each test puts its own file, or something else, at the configuration path under a temporary home
// and passes an Env that holds just that HOME, so the account running the tests does not matter.
// load_config then ends in one of three ways: it returns a Config, throws ExitRequest with status
// 1 after one line on standard error, or throws FatalError for invalid JSON. Cases that could
// block, read without end or exhaust the stack go through run_in_child, which turns the last two
// endings into status 1 and 101.
struct ConfigCase {
  const char* name;
  std::string content;
  std::optional<std::string> token;  // nullopt: reading fails with status 1
  // A case that leaves out these two members also checks the defaults that load_config falls back
  // to.
  CohereApi api = CohereApi::Auto;
  std::string model = "command-a-03-2025";
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of a dump of its bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class ConfigContent : public ::testing::TestWithParam<ConfigCase> {};

// The file exists in all cases, so the failing ones fail in the reading and not in the lookup.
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
    return;
  }
  // The message is written before the exception leaves load_config, so descriptor 2 has to be
  // captured first.
  CaptureFd err(2);
  try {
    load_config(env);
    // This failure does not leave the test, so the captured text below is still compared.
    ADD_FAILURE() << "expected an orderly end";
  } catch (const ExitRequest& end) {
    EXPECT_EQ(end.status, 1);
  }
  std::string text = err.finish();
  EXPECT_TRUE(text.starts_with("Failed to read config file: ")) << text;
  EXPECT_TRUE(text.ends_with("\n")) << text;
}

// A token that is no string is shown as compact JSON, and a missing one as "null". Blanks are
// trimmed at the ends only: the CR LF inside "a\r\nb" stays. The lone byte e9 in Latin1 is not
// UTF-8 and counts as a read failure, not as invalid JSON. Names for cohere_api are
// case-sensitive, so "Chat" gives Auto. The lambda makes each name part of a test name, so names
// must be unique and hold letters, digits or underscores only.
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
        ConfigCase{"ModelThatIsNoStringIsTheDefault", R"({"cohere_token": "t", "cohere_model": 4})", "t"}),
    [](const auto& case_info) { return case_info.param.name; });

// HOME is joined as it stands: backslashes are kept and the fixed part is added with forward
// slashes.
TEST(Config, PathIsHomeThenTheFixedName) {
  EXPECT_EQ(config_path(Env{{"HOME", "/home/ada"}}), "/home/ada/.config/pressby.json");
  EXPECT_EQ(config_path(Env{{"HOME", "C:\\Users\\ada"}}), "C:\\Users\\ada/.config/pressby.json");
}

// The directory depends on the account that runs the test, so only its form is checked: not empty
// and absolute.
TEST(Config, HomeFallsBackToThePasswordDatabase) {
  std::string home = home_path(Env{});
  EXPECT_FALSE(home.empty());
  EXPECT_EQ(home.front(), '/');
}

TEST(Config, HomeThatIsNotUnicodeIsAFatalStop) {
  try {
    // The byte ff never occurs in UTF-8.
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
  // Writing a file below pressby.json makes pressby.json itself a directory.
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
  // Valid JSON, so its size is the only ground for refusal: 30 bytes before the padding, 1,048,576
  // of padding and 2 after it, which is 32 over the limit.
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
    // Written for every case, because it also creates the .config directory in which make puts its
    // entry. The relative link "big.json" resolves there.
    home.write(".config/big.json", large);
    c.make(home.path() + "/.config/pressby.json");
    Env env{{"HOME", home.path()}};
    ASSERT_TRUE(config_exists(env));
    // A read that blocks or never ends is killed after 30 seconds and shows as timed_out, instead
    // of hanging the whole test binary.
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
  // The head takes 32 bytes and the closing quote and brace 2, so 1,048,542 letters bring the file
  // to exactly 1,048,576 bytes. The limit itself is still allowed.
  home.write(".config/pressby.json", head + std::string(1'048'576 - head.size() - 2, 'a') + "\"}");
  EXPECT_EQ(load_config(Env{{"HOME", home.path()}}).cohere_token, "tok");
}

// Writing a value back as text recurses per level: deeper documents are invalid JSON for the program.
TEST(Config, NestingBeyondTheLimitIsInvalidJson) {
  // The object around the arrays is a level too: n arrays make n + 1 levels.
  auto nested = [](std::size_t arrays) {
    return "{\"cohere_token\": " + std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  TempDir home;
  Env env{{"HOME", home.path()}};
  home.write(".config/pressby.json", nested(511));  // 512 levels with the top-level object
  EXPECT_EQ(load_config(env).cohere_token, std::string(511, '[') + std::string(511, ']'));

  // 512 arrays are the first depth refused, at 513 levels. 400,000 could overflow the stack if
  // parsing or writing recursed that far, and in the child such a crash would give 128 plus the
  // signal instead of 101.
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
  // The check goes by characters, not bytes: c3 a9 is a letter and passes, while c2 85 is the
  // control character U+0085 and does not. A CR LF would end the header line and start another.
  // The token with a NUL needs its length given, since the literal would otherwise end at "a".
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
  // Empty input, a string that never closes, and a stray string after the token. The JSON
  // library's own messages quote the text last read, which here would include the token.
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
    // Set by hand, so the result does not depend on whether the tests run in a terminal.
    context.color = color;
    // This report goes to standard output, unlike the read failure, which goes to standard error.
    CaptureFd out(1);
    try {
      report_missing_config(context);
    } catch (const ExitRequest& end) {
      EXPECT_EQ(end.status, 1);
    }
    // The path is printed with $HOME unexpanded. Only the path is coloured, and the reset comes
    // before the line break.
    std::string path = color ? "\x1b[33m$HOME/.config/pressby.json\x1b[0m" : "$HOME/.config/pressby.json";
    EXPECT_EQ(out.finish(),
              "Failed to get config cohere_token\nConfigure yout Cohere token in config file " + path + "\n");
  }
}

}  // namespace
}  // namespace pressby
