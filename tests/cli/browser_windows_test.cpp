// BROWSER on Windows: a ';' list of commands, double quotes around paths with blanks, backslashes kept,
// each argument reaching the browser exactly as written (recorded by record_link.exe).
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/browser.hpp"
#include "support/windows_link_log.hpp"

namespace pressby {
namespace {

namespace fs = std::filesystem;
using testing::folder_of_this_test;
using testing::LinkLog;

Context context_with(const std::string& browser) {
  Env env;
  env.set("BROWSER", browser);
  return Context::from_env(std::move(env), false);
}

TEST(WindowsBrowserVariable, TheFirstEntryThatStartsGetsItsArgumentsAsWritten) {
  // A copy of the recorder in a folder with a blank in its name, named in double quotes.
  const fs::path folder = fs::temp_directory_path() / ("pressby browser " + std::to_string(GetCurrentProcessId()));
  fs::create_directories(folder);
  fs::copy_file(folder_of_this_test() / "record_link.exe", folder / "record_link.exe",
                fs::copy_options::overwrite_existing);
  const std::string recorder = (folder / "record_link.exe").string();
  const std::string missing = (folder / "no-such-browser.exe").string();
  const LinkLog log;
  const std::string link = "https://example.com/a b?q=\"1\"&r=%20";
  ASSERT_TRUE(open_in_browser(link, context_with(missing + ";\"" + recorder + "\" -new-tab \"two words\" 100%% %s")));
  EXPECT_EQ(log.lines(4), "-new-tab\ntwo words\n100%\n" + link + "\n");
  fs::remove_all(folder);
}

TEST(WindowsBrowserVariable, AnErrorNamesTheEntryAndWhy) {
  const std::string missing = (folder_of_this_test() / "no-such-browser.exe").string();
  auto result = open_in_browser("https://example.com/", context_with(missing + " --new"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().description, "BROWSER entry \"" + missing + " --new\": " + missing + " not found");
}

}  // namespace
}  // namespace pressby
