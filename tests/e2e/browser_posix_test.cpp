// The browser from the real binary in a pseudo-terminal: a console browser takes the terminal and the
// program goes on after it; any other browser is left running.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "prompt.hpp"
#include "site_fixture.hpp"
#include "test_programs.hpp"

namespace pressby::testing {
namespace {

const std::string kEnter = "\r";
const std::string kDown = "\x1b[B";

class BrowserHandOff : public ::testing::Test {
 protected:
  ~BrowserHandOff() override { release_browser(); }

  std::string script(const std::string& name, const std::string& body) {
    std::string path = dir_.write(name, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Lets a browser blocked on the fifo go on; nothing happens when none waits.
  void release_browser() {
    int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, "go\n", 3);
    (void)ignored;
    ::close(fd);
  }

  // The Web view of the Go newsletter's second story.
  std::unique_ptr<PtySession> open_story_in_browser(const std::string& browser) {
    auto pty = std::make_unique<PtySession>(std::vector<std::string>{PRESSBY_BINARY, "-l", "go"},
                                            site_.env({{"BROWSER", browser}}));
    answer(*pty, "What new do you like to watch?", kDown + kEnter);
    answer(*pty, "What view do you like to do?", kEnter);
    return pty;
  }

  SiteFixture site_;
  TempDir dir_;
  std::string fifo_ = dir_.path() + "/release";
};

TEST_F(BrowserHandOff, AConsoleBrowserGetsTheTerminalAndTheProgramGoesOnWhenItEnds) {
  const std::string w3m = script("w3m",
                                 "if [ -t 0 ] && [ -t 1 ]; then echo \"w3m on a terminal: $1\"; "
                                 "else echo \"w3m without a terminal\"; fi\n"
                                 "printf 'any key? '\n"
                                 "read key\n"
                                 "echo \"w3m read $key\"\n");
  // A console browser that is not there gives way to the next entry.
  auto pty = open_story_in_browser(dir_.path() + "/missing/lynx:" + w3m);
  const std::string link = site_.origin() + "/story/gopher";
  ASSERT_TRUE(pty->wait_for_screen("w3m on a terminal: " + link + "\r\nany key? ")) << pty->screen();
  EXPECT_EQ(pty->screen().find("Novelty link"), std::string::npos);
  pty->send("q\r");
  ASSERT_TRUE(pty->wait_for_screen("w3m read q"));
  answer(*pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty->wait_exit(), 0);
  const std::string screen = pty->screen();
  EXPECT_LT(screen.find("w3m read q"), screen.find("Novelty link: " + link)) << screen;
}

TEST_F(BrowserHandOff, HoweverAConsoleBrowserEndsTheTerminalIsGivenBack) {
  struct Case {
    std::string how;
    std::string ending;
  };
  const std::vector<Case> cases = {
      {"killed on its second screen", "kill -9 $$"},
      {"crashed on its second screen", "kill -SEGV $$"},
      {"exited leaving its modes on", "printf '\\033[?1049l'; exit 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // The modes a full-screen program turns on: second screen, hidden cursor, mouse reporting in two
    // encodings, bracketed paste, application cursor keys and keypad.
    const std::string w3m = script("w3m",
                                   "printf '\\033[?1049h\\033[?25l\\033[?1000h\\033[?1006h\\033[?2004h"
                                   "\\033[?1h\\033=w3m drew its page'\n" +
                                       c.ending + "\n");
    auto pty = open_story_in_browser(w3m);
    // The question waits on the main screen with the cursor shown ...
    answer(*pty, "Do you want to search more news?", "");
    // ... and nothing the browser turned on is still on.
    const ScreenModel screen = pty->drawn();
    for (std::size_t mode : {1000u, 1006u, 2004u, 1u}) EXPECT_FALSE(screen.private_mode(mode)) << mode;
    EXPECT_FALSE(screen.keypad_application());
    pty->send(kEnter);
    EXPECT_EQ(pty->wait_exit(), 0);
  }
}

TEST_F(BrowserHandOff, AGuiBrowserIsLeftRunning) {
  ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
  const std::string log = dir_.path() + "/gui.log";
  // It stays until the test lets it go, long after the program has ended.
  const std::string gui = script(
      "firefox", "echo \"opened $1\" >> '" + log + "'\nread line < '" + fifo_ + "'\necho ended >> '" + log + "'\n");
  auto pty = open_story_in_browser(gui + " %s");
  ASSERT_TRUE(pty->wait_for_screen("Novelty link: " + site_.origin() + "/story/gopher"));
  answer(*pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty->wait_exit(), 0);
  const std::string opened = "opened " + site_.origin() + "/story/gopher\n";
  ASSERT_TRUE(wait_for_file(log, opened));
  EXPECT_EQ(read_file(log), opened);
  // It may not have reached the fifo yet: it is let go until it says it ended.
  bool ended = false;
  for (int attempt = 0; attempt < 200 && !ended; ++attempt) {
    release_browser();
    ended = wait_for_file(log, opened + "ended\n", std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace pressby::testing
