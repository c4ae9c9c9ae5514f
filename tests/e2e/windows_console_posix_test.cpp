// pressby.exe under wine in a pseudo-terminal, drawing through the Windows console's own calls, driven
// from here against the offline site: the menus, the spinner, the reader and a cancel. Wine draws its
// console on the terminal itself, so the test waits for text on the screen, not for exact bytes.
// The Windows build runs these (tests/windows.cmake names the program in PRESSBY_WINDOWS_BINARY and the
// wine prefix in WINEPREFIX); elsewhere they are skipped.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "site_fixture.hpp"

namespace pressby::testing {
namespace {

const std::string kEnter = "\r";
const std::string kDown = "\x1b[B";
const std::string kEsc = "\x1b";
constexpr auto kWineDeadline = std::chrono::seconds(60);  // the first start of wine makes its prefix

// A configuration file in the wine user's profile folder, where pressby.exe looks for it whatever HOME
// says, for one test only: the prefix is shared by every Windows test, and the others must find no token
// there. What stood there before comes back afterwards.
class ProfileConfiguration {
 public:
  explicit ProfileConfiguration(const std::string& content) {
    const char* prefix = std::getenv("WINEPREFIX");
    const passwd* user = ::getpwuid(::getuid());
    if (prefix == nullptr || user == nullptr) return;
    const std::filesystem::path profile = std::filesystem::path(prefix) / "drive_c" / "users" / user->pw_name;
    if (!std::filesystem::is_directory(profile)) return;
    folder_ = profile / ".config";
    file_ = folder_ / "pressby.json";
    made_folder_ = std::filesystem::create_directories(folder_);
    if (std::filesystem::exists(file_)) previous_ = read_file(file_.string());
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << content;
  }
  ~ProfileConfiguration() {
    if (file_.empty()) return;
    std::error_code ignored;
    if (previous_) {
      std::ofstream(file_, std::ios::binary | std::ios::trunc) << *previous_;
    } else {
      std::filesystem::remove(file_, ignored);
      if (made_folder_) std::filesystem::remove(folder_, ignored);
    }
  }
  ProfileConfiguration(const ProfileConfiguration&) = delete;
  ProfileConfiguration& operator=(const ProfileConfiguration&) = delete;

  // Empty when there is no profile folder to write into.
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
  bool made_folder_ = false;
  std::optional<std::string> previous_;
};

class WindowsConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* program = std::getenv("PRESSBY_WINDOWS_BINARY");
    if (program == nullptr || *program == '\0') GTEST_SKIP() << "run by the Windows build under wine";
    program_ = program;
  }

  std::unique_ptr<PtySession> start(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/lib/wine/wine64", program_});
    return start_program(args);
  }

  std::unique_ptr<PtySession> start_program(const std::vector<std::string>& args, EnvOverrides extra = {}) {
    extra.insert({{"PRESSBY_CONSOLE", "calls"}, {"WINEDEBUG", "-all"}, {"LANG", "C.UTF-8"}});
    for (const char* name : {"WINEPREFIX", "WINEDLLOVERRIDES"}) {
      if (const char* value = std::getenv(name)) extra[name] = value;
    }
    return std::make_unique<PtySession>(args, site_.env(extra));
  }

  // `args` run by the console's shell between two runs of the probe (tests/windows_console_probe.cpp),
  // which prints what a program finds in the console: the one after pressby must find what the one
  // before it found.
  std::unique_ptr<PtySession> start_between_probes(const std::vector<std::string>& args) {
    const char* probe = std::getenv("PRESSBY_WINDOWS_PROBE");
    if (probe == nullptr) return nullptr;
    probe_log_ = site_.home() + "/probe.log";
    std::string line = windows_path(probe) + " & " + windows_path(program_);
    for (const std::string& arg : args) line += " " + arg;
    line += " & " + windows_path(probe);
    return start_program({"/usr/lib/wine/wine64", "cmd", "/c", line},
                         {{"PRESSBY_PROBE_LOG", windows_path(probe_log_)}});
  }

  // Wine shows the Linux file system as drive Z.
  static std::string windows_path(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
  }

  // Waits until `question` is asked, then types `keys`. The prompt takes the console into raw mode
  // before it draws, so the keys reach it as typed.
  static void answer(PtySession& pty, std::string_view question, std::string_view keys) {
    ASSERT_TRUE(pty.wait_for_screen(question, kWineDeadline)) << "waiting for: " << question << "\n" << pty.screen();
    pty.send(keys);
  }

  // Waits until `text` stands on the terminal as wine drew it.
  static bool shows(PtySession& pty, std::string_view text) {
    return pty.wait_until_drawn(
        [&](const ScreenModel& screen) { return screen.text().find(text) != std::string::npos; }, kWineDeadline);
  }

  // None of the program's own sequences reaches the terminal: the console's calls carried them out, and
  // what the terminal got is wine's drawing of the console (which resets colours as ESC [ m, never
  // ESC [ 0 m, and moves with ESC [ H rather than ESC [ 0 G).
  static void expect_only_wines_drawing(const std::string& output) {
    for (std::string_view own : {"\x1b[2K", "\x1b[0G", "\x1b[?1049h", "\x1b[0m", "\x1b[J"}) {
      EXPECT_EQ(output.find(own), std::string::npos)
          << ::testing::PrintToString(std::string(own)) << " reached the terminal";
    }
  }

  SiteFixture site_;
  std::string program_;
  std::string probe_log_;
};

TEST_F(WindowsConsole, PicksALanguageAnIssueAndAStoryAndReadsIt) {
  auto pty = start({"-a"});
  answer(*pty, "Which language do you want to check news?", "go" + kEnter);
  ASSERT_TRUE(pty->wait_for_screen("Fetching Go Issues", kWineDeadline)) << pty->screen();
  answer(*pty, "Which new would you like to watch?", kEnter);
  answer(*pty, "What new do you like to watch?", kEnter);
  answer(*pty, "What view do you like to do?", kDown + kEnter);
  ASSERT_TRUE(shows(*pty, "Navigation: k up, j down, K pageup, J pagedown Exit: Esc and q")) << pty->drawn().text();
  pty->send("j");
  pty->send("q");
  // Wine 8 does not redraw the first screen when it is shown again, so what was printed under the reader
  // (the story's link) is not seen here; the question after it is.
  answer(*pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty->wait_exit(kWineDeadline), 0) << pty->screen();
  const std::string screen = pty->screen();
  EXPECT_NE(screen.find("\u221a Fetching Go Issues"), std::string::npos) << screen;
  expect_only_wines_drawing(pty->output());
}

// The summary service has no /summarize, so the Chat request follows it under the one spinner, through
// WinHTTP, and its answer is printed on the console.
TEST_F(WindowsConsole, TheIaDraftViewSummarisesTheStoryThroughTheChatFallback) {
  ProfileConfiguration configuration("{\"cohere_token\": \"demo-token\"}");
  ASSERT_FALSE(configuration.file().empty()) << "no profile folder under the wine prefix";
  auto pty = start({"-a"});
  answer(*pty, "Which language do you want to check news?", "go" + kEnter);
  answer(*pty, "Which new would you like to watch?", kEnter);
  answer(*pty, "What new do you like to watch?", kDown + kEnter);
  answer(*pty, "What view do you like to do?", "Ia" + kEnter);
  // The stand-in's summary: the story's first lines as bullets.
  ASSERT_TRUE(shows(*pty, "- Profiling")) << pty->drawn().text();
  ASSERT_TRUE(shows(*pty, "- Measure first, then")) << pty->drawn().text();
  ASSERT_TRUE(shows(*pty, "Novelty link: " + site_.origin() + "/story/gopher")) << pty->drawn().text();
  answer(*pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty->wait_exit(kWineDeadline), 0) << pty->screen();
  EXPECT_EQ(site_.summary_requests(), (std::vector<std::string>{"POST /summarize", "POST /v2/chat"}));
  const std::string screen = pty->screen();
  const std::size_t done = screen.find("\u221a Ia drafting novelty");
  EXPECT_NE(done, std::string::npos) << screen;
  EXPECT_EQ(screen.find("\u221a Ia drafting novelty", done + 1), std::string::npos) << screen;
  EXPECT_EQ(screen.find("\u00d7 Ia drafting novelty"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("demo-token"), std::string::npos) << screen;
  expect_only_wines_drawing(pty->output());
}

TEST_F(WindowsConsole, EscAndCtrlCCancelTheLanguageMenu) {
  for (const std::string& key : {kEsc, std::string("\x03")}) {
    SCOPED_TRACE(::testing::PrintToString(key));
    auto pty = start({"today"});
    answer(*pty, "Which language do you want to check news?", "PY");
    ASSERT_TRUE(pty->wait_for_screen("Which language do you want to check news? PY", kWineDeadline)) << pty->screen();
    pty->send(key);
    EXPECT_EQ(pty->wait_exit(kWineDeadline), 1) << pty->screen();
    const std::string screen = pty->screen();
    EXPECT_NE(screen.find("<canceled>"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Operation cancelled: Lang no provided"), std::string::npos) << screen;
    expect_only_wines_drawing(pty->output());
  }
}

TEST_F(WindowsConsole, TheConsoleIsGivenBackAsItWasAfterTheReaderAndAfterACancel) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> keys;  // one answer per question below
    std::vector<std::string_view> questions;
  };
  const Case cases[] = {
      {"the reader left with q",
       {"today", "-l", "js"},
       {kEnter, kDown + kEnter, "q", kEnter},
       {"What new do you like to watch?", "What view do you like to do?",
        "Navigation:", "Do you want to search more news?"}},
      {"the story menu cancelled with Esc", {"today", "-l", "js"}, {kEsc}, {"What new do you like to watch?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pty = start_between_probes(c.args);
    if (!pty) GTEST_SKIP() << "the probe is built by the Windows build";
    for (std::size_t i = 0; i < c.questions.size(); ++i) answer(*pty, c.questions[i], c.keys[i]);
    EXPECT_EQ(pty->wait_exit(kWineDeadline), 0) << pty->screen();  // the status of the probe, which ran last
    const std::string log = read_file(probe_log_);
    const std::size_t first_end = log.find('\n');
    ASSERT_NE(first_end, std::string::npos) << log;
    const std::string before = log.substr(0, first_end + 1);
    EXPECT_EQ(log, before + before);
    EXPECT_NE(before.find("input cooked, screen first, cursor shown"), std::string::npos) << before;
    std::remove(probe_log_.c_str());
  }
}

TEST_F(WindowsConsole, TheWebViewHandsTheStoryToTheBrowser) {
  const char* recorder = std::getenv("PRESSBY_WINDOWS_RECORD_LINK");
  if (recorder == nullptr) GTEST_SKIP() << "the recording browser is built by the Windows build";
  const std::string log = site_.home() + "/links.log";
  auto pty = start_program({"/usr/lib/wine/wine64", program_, "-l", "go"},
                           {{"BROWSER", windows_path(recorder)}, {"PRESSBY_LINK_LOG", windows_path(log)}});
  answer(*pty, "What new do you like to watch?", kDown + kEnter);
  answer(*pty, "What view do you like to do?", kEnter);
  answer(*pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty->wait_exit(kWineDeadline), 0) << pty->screen();
  // The browser is not waited for: its line may come after the program ended.
  ASSERT_TRUE(wait_for_file(log, "\n")) << pty->screen();
  EXPECT_EQ(read_file(log), site_.origin() + "/story/gopher\n");
  expect_only_wines_drawing(pty->output());
}

// A console browser shares the console and is waited for (its line is in the log before the link line),
// after a ';' list's missing first entry.
TEST_F(WindowsConsole, AConsoleBrowserRunsInTheConsoleAndIsWaitedFor) {
  const char* recorder = std::getenv("PRESSBY_WINDOWS_RECORD_LINK");
  if (recorder == nullptr) GTEST_SKIP() << "the recording browser is built by the Windows build";
  const std::string w3m = site_.home() + "/w3m.exe";
  std::filesystem::copy_file(recorder, w3m);
  const std::string log = site_.home() + "/links.log";
  auto pty = start_program({"/usr/lib/wine/wine64", program_, "-l", "go"},
                           {{"BROWSER", windows_path(site_.home() + "/missing.exe") + ";" + windows_path(w3m)},
                            {"PRESSBY_LINK_LOG", windows_path(log)}});
  answer(*pty, "What new do you like to watch?", kDown + kEnter);
  answer(*pty, "What view do you like to do?", kEnter);
  ASSERT_TRUE(pty->wait_for_screen("Novelty link: " + site_.origin() + "/story/gopher", kWineDeadline))
      << pty->screen();
  EXPECT_EQ(read_file(log), site_.origin() + "/story/gopher\n");
  answer(*pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty->wait_exit(kWineDeadline), 0) << pty->screen();
}

}  // namespace
}  // namespace pressby::testing
