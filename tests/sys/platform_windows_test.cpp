// The Windows platform floor under wine: the profile folder as home and the configuration under it (the
// history switch included), files read under the same limits as on Linux, wide environment variables,
// and the browser hand-off (a program started with the link, the registered command with its "%1"),
// recorded by record_link.exe.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/history.hpp"
#include "core/config.hpp"
#include "core/env.hpp"
#include "core/settings.hpp"
#include "support/windows_link_log.hpp"
#include "sys/environment.hpp"
#include "sys/file.hpp"
#include "sys/paths.hpp"
#include "sys/process.hpp"
#include "sys/stdio.hpp"

namespace pressby::testing {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string recorder() { return (folder_of_this_test() / "record_link.exe").string(); }

TEST(WindowsBrowser, StartsAProgramWithTheLinkAsItsOneArgument) {
  const LinkLog log;
  ASSERT_TRUE(sys::start_detached({recorder(), "http://127.0.0.1/a b\"c\\"}));
  EXPECT_EQ(log.lines(1), "http://127.0.0.1/a b\"c\\\n");
  EXPECT_FALSE(sys::start_detached({"C:\\no\\such\\browser.exe", "http://127.0.0.1/"}));
}

TEST(WindowsBrowser, TheRegisteredCommandTakesTheLinkInPlaceOfItsMarker) {
  const std::string quoted = "\"" + recorder() + "\"";
  struct Case {
    std::string command;
    std::string link;
    std::string lines;
  };
  const Case cases[] = {
      {quoted + " -osint -url \"%1\"", "https://example.com/?q=1&r=2", "-osint\n-url\nhttps://example.com/?q=1&r=2\n"},
      {quoted + " %L", "https://example.com/x", "https://example.com/x\n"},
      {quoted + " --single-argument %1", "https://example.com/a b", "--single-argument\nhttps://example.com/a%20b\n"},
      {quoted, "https://example.com/appended", "https://example.com/appended\n"},
      {quoted + " \"%1\"", "https://example.com/\"quoted\"", "https://example.com/%22quoted%22\n"},
  };
  for (const auto& c : cases) {
    const LinkLog log;
    ASSERT_TRUE(sys::start_link_opener(c.command, c.link)) << c.command;
    EXPECT_EQ(log.lines(static_cast<std::size_t>(std::count(c.lines.begin(), c.lines.end(), '\n'))), c.lines)
        << c.command;
  }
  EXPECT_FALSE(sys::start_link_opener("\"C:\\no\\such\\browser.exe\" \"%1\"", "https://example.com/"));
}

// The command found is the one the registry holds for http links (wine registers its winebrowser).
TEST(WindowsBrowser, FindsTheCommandRegisteredForWebLinks) {
  wchar_t registered[4096];
  DWORD size = sizeof registered;
  ASSERT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, L"http\\shell\\open\\command", nullptr, RRF_RT_REG_SZ | RRF_NOEXPAND,
                         nullptr, registered, &size),
            ERROR_SUCCESS);
  const std::wstring command(registered);
  ASSERT_NE(command.find(L"%1"), std::wstring::npos);
  const auto found = sys::find_link_opener(std::nullopt);
  ASSERT_TRUE(found);
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, command.c_str(), static_cast<int>(command.size()), nullptr, 0, nullptr, nullptr);
  std::string expected(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, command.c_str(), static_cast<int>(command.size()), expected.data(), length, nullptr,
                      nullptr);
  EXPECT_EQ(*found, expected);
}

// Home is the profile folder whatever HOME says, and the configuration is read from under it.
TEST(WindowsHome, TheProfileFolderHoldsTheConfiguration) {
  const auto profile = sys::account_home_folder();
  ASSERT_TRUE(profile);
  wchar_t expected[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", expected, MAX_PATH);
  EXPECT_EQ(fs::path(*profile), fs::path(std::wstring(expected, length)));

  Env env;
  env.set("HOME", "/home/elsewhere");
  EXPECT_EQ(home_folder(env), profile);
  EXPECT_EQ(config_path(env), *profile + "/.config/pressby.json");
  const fs::path config = fs::path(*profile) / ".config" / "pressby.json";
  const bool existed = fs::exists(config);
  if (!existed) {
    fs::create_directories(config.parent_path());
    std::ofstream(config, std::ios::binary) << "{\"cohere_token\": \"from-the-profile\"}";
  }
  const ConfigFile file = read_config_file(env);
  EXPECT_TRUE(file.has_value() || file.error().kind != ConfigProblem::Kind::Missing);
  if (!existed) EXPECT_EQ(file.value_or(Config{}).cohere_token, "from-the-profile");
  if (!existed) fs::remove(config);
}

// The history switch comes from the same file as the token, the profile's, whatever HOME says (Git Bash
// sets one): "history": false there is obeyed.
TEST(WindowsHome, TheHistorySwitchInTheProfilesFileIsObeyedWhateverHomeSays) {
  const auto profile = sys::account_home_folder();
  ASSERT_TRUE(profile);
  const fs::path config = fs::path(*profile) / ".config" / "pressby.json";
  const bool existed = fs::exists(config);
  const std::string before = existed ? read_text(config) : std::string();
  fs::create_directories(config.parent_path());
  std::ofstream(config, std::ios::binary | std::ios::trunc) << "{\"cohere_token\": \"t\", \"history\": false}";

  // A HOME of a POSIX shell's spelling, and one that is a real folder with a file of its own.
  const fs::path other_home = fs::temp_directory_path() / ("pressby-home-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(other_home / ".config");
  std::ofstream(other_home / ".config" / "pressby.json", std::ios::binary) << "{\"history\": true}";
  for (const std::string home : {std::string("/c/Users/elsewhere"), other_home.string()}) {
    Env env;
    env.set("HOME", home);
    env.set("LOCALAPPDATA", (other_home / "local").string());
    const Context context = Context::from_env(env, false);
    EXPECT_FALSE(context.settings.history) << home;
    EXPECT_FALSE(HistoryKeeper::from_env(context.env, context.settings.history).enabled()) << home;
    EXPECT_EQ(context.settings.summary.cohere_token, "t") << home;
  }
  fs::remove_all(other_home);

  if (existed) {
    std::ofstream(config, std::ios::binary | std::ios::trunc) << before;
  } else {
    fs::remove(config);
  }
}

TEST(WindowsFiles, ReadsRegularFilesUnderTheLimitAndRefusesTheRest) {
  const fs::path folder = fs::temp_directory_path() / ("pressby-files-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(folder);
  std::ofstream(folder / "small.json", std::ios::binary) << "{\"a\": 1}\r\n";
  std::ofstream(folder / "large.json", std::ios::binary) << std::string(1025, 'x');
  using Kind = sys::FileRefusal::Kind;
  EXPECT_EQ(sys::read_regular_file((folder / "small.json").string(), 1024).value_or("(refused)"), "{\"a\": 1}\r\n");
  EXPECT_EQ(sys::read_regular_file((folder / "large.json").string(), 1024).error().kind, Kind::TooLarge);
  const auto missing = sys::read_regular_file((folder / "missing.json").string(), 1024);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, Kind::System);
  EXPECT_EQ(missing.error().description, "No such file or directory");
  const auto directory = sys::read_regular_file(folder.string(), 1024);
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().description, "Is a directory");
  EXPECT_EQ(sys::read_regular_file("NUL", 1024).error().kind, Kind::NotRegular);
  EXPECT_TRUE(sys::path_exists(folder.string()));
  EXPECT_FALSE(sys::path_exists((folder / "missing.json").string()));
  fs::remove_all(folder);
}

TEST(WindowsEnvironment, WideValuesArriveAsUtf8) {
  SetEnvironmentVariableW(L"PRESSBY_WIDE_TEST", L"Gr\u00fc\u00dfe \u4e16\u754c \U0001F422");
  std::optional<std::string> seen;
  for (const auto& [name, value] : sys::environment_variables()) {
    if (name == "PRESSBY_WIDE_TEST") seen = value;
  }
  EXPECT_EQ(seen, "Grüße 世界 🐢");
  SetEnvironmentVariableW(L"PRESSBY_WIDE_TEST", nullptr);
}

// Under ctest standard output is a pipe: not a console, and written byte for byte (no CR added).
TEST(WindowsStdio, APipeIsNoConsole) {
  EXPECT_FALSE(sys::is_terminal(sys::Stream::Output));
  EXPECT_TRUE(sys::write_all(sys::Stream::Output, ""));
}

}  // namespace
}  // namespace pressby::testing
