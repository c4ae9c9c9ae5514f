// The real binary in a pseudo-terminal against the offline site: menus, views, loops and the
// terminal left exactly as it was found.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "prompt.hpp"
#include "site_fixture.hpp"
#include "support/screen_model.hpp"
#include "test_programs.hpp"

namespace pressby::testing {
namespace {

const std::string kEnter = "\r";
const std::string kDown = "\x1b[B";
const std::string kUp = "\x1b[A";
const std::string kEsc = "\x1b";

// Googletest builds a new fixture object for each test, so every test has its own site_ and can
// compare request and browser logs with exact values. A session is a local of the test body and
// ends before site_ is destroyed, so the site outlives the program that reads from it.
class Interactive : public ::testing::Test {
 protected:
  // Puts the binary's path in front as argv[0], so callers pass only the real arguments. Entries
  // in `extra` go through site_.env(), which is how a test redirects one newsletter, the summary
  // service or HOME.
  std::unique_ptr<PtySession> start(std::vector<std::string> args, EnvOverrides extra = {}) {
    args.insert(args.begin(), PRESSBY_BINARY);
    return std::make_unique<PtySession>(args, site_.env(std::move(extra)));
  }

  // Settings of a fresh pseudo-terminal, to compare with what a session leaves behind.
  static std::string pristine_stty() {
    // sleep neither reads the terminal nor changes its modes, so stty() reports the settings a new
    // pseudo-terminal begins with.
    PtySession idle({"/bin/sleep", "5"}, {});
    return idle.stty();
  }

  // Waits until `text` shows after the last appearance of `anchor`.
  static bool wait_for_after(PtySession& pty, const std::string& anchor, const std::string& text) {
    // A plain wait for `text` would succeed at once when an earlier pass of the loop had already
    // printed it. Here the last anchor is looked up afresh at each check and the search begins
    // just past its end; while the anchor is missing the wait goes on.
    return pty.wait_until([&](const std::string& screen) {
      std::size_t at = screen.rfind(anchor);
      return at != std::string::npos && screen.find(text, at + anchor.size()) != std::string::npos;
    });
  }

  // Exactly one spinner result for the summary, a success, and the token nowhere on the screen.
  static void expect_one_successful_summary(const std::string& screen) {
    std::size_t first = screen.find("√ Ia drafting novelty");
    EXPECT_NE(first, std::string::npos) << screen;
    // The second search starts one character after the first hit, so it finds only another copy.
    // When there was no hit, npos + 1 wraps to 0 and the whole screen is searched again without a
    // match, leaving only the check above to fail.
    EXPECT_EQ(screen.find("√ Ia drafting novelty", first + 1), std::string::npos) << screen;
    EXPECT_EQ(screen.find("× Ia drafting novelty"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("demo-token"), std::string::npos) << screen;
  }

  SiteFixture site_;
};

TEST_F(Interactive, LanguageMenuFiltersAndEscCancels) {
  auto pty = start({"today"});
  answer(*pty, "Which language do you want to check news?", "PY");
  // No Enter was sent, so the menu is still open with "PY" as its filter. Waiting for the echo
  // keeps the Esc from reaching the program together with the letters.
  ASSERT_TRUE(pty->wait_for_screen("Which language do you want to check news? PY"));
  pty->send(kEsc);
  EXPECT_EQ(pty->wait_exit(), 1);
  EXPECT_NE(pty->screen().find("<canceled>"), std::string::npos);
  EXPECT_NE(pty->screen().find("Operation cancelled: Lang no provided"), std::string::npos) << pty->screen();
  EXPECT_EQ(pty->stty(), pristine_stty());
}

TEST_F(Interactive, TerminalViewOpensTheReaderAndPrintsTheLinkLine) {
  auto pty = start({"today", "-l", "js"});
  answer(*pty, "What new do you like to watch?", kEnter);
  // Enter alone would take the first view, the browser; one step down selects the terminal reader.
  answer(*pty, "What view do you like to do?", kDown + kEnter);
  ASSERT_TRUE(pty->wait_for("\x1b[?1049h"));
  ASSERT_TRUE(pty->wait_for_screen("Navigation: k up, j down, K pageup, J pagedown Exit: Esc and q"));
  ASSERT_TRUE(pty->wait_for_screen("Tasks and microtasks"));
  // Each key's effect shows before the next is typed: j scrolls the key line away, J moves a page of
  // 30 rows down, k one row back up.
  const std::size_t bottom = pty->drawn().rows() - 1;
  pty->send("j");
  ASSERT_TRUE(pty->wait_until_drawn([](const ScreenModel& s) { return !s.line(0).starts_with("Navigation"); }))
      << pty->drawn().text();
  pty->send("J");
  ASSERT_TRUE(pty->wait_until_drawn([&](const ScreenModel& s) {
    return s.line(bottom).starts_with("Line thirty-four.");
  })) << pty->drawn().text();
  pty->send("k");
  ASSERT_TRUE(pty->wait_until_drawn([&](const ScreenModel& s) {
    return s.line(bottom).starts_with("Line thirty-three.");
  })) << pty->drawn().text();
  pty->send("q");
  ASSERT_TRUE(pty->wait_for_screen("Novelty link: " + site_.origin() + "/story/article"));
  const std::string& out = pty->output();
  // The alternate screen has to be left before the link is printed, or the link would disappear
  // with it. find() gives npos, the largest value, for a sequence that is absent, so a missing
  // switch fails this check too.
  EXPECT_LT(out.find("\x1b[?1049l"), out.find("Novelty link: "));
  EXPECT_LT(out.find("\x1b[?25h", out.find("\x1b[?1049h")), out.find("Novelty link: "));
  answer(*pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty->wait_exit(), 0);
  EXPECT_EQ(pty->stty(), pristine_stty());
}

// Waits until the prompt with `question` waits for keys with the cursor after the question.
bool waits_with_cursor_after(PtySession& pty, const std::string& question) {
  return pty.wait_until_drawn([&](const ScreenModel& screen) { return waits_at_prompt(screen, question); });
}

TEST_F(Interactive, CursorShowsInPromptsAndHidesOnlyInTheReader) {
  auto pty = start({"today", "-l", "js"});
  ASSERT_TRUE(waits_with_cursor_after(*pty, "What new do you like to watch?")) << pty->output();
  pty->send(kEnter);
  ASSERT_TRUE(waits_with_cursor_after(*pty, "What view do you like to do?")) << pty->output();
  pty->send("Te");  // typed characters appear where the cursor stood
  // The line "? What view do you like to do? Te" is 33 characters long and columns count from
  // zero, so column 33 is the cell right after the "e".
  ASSERT_TRUE(pty->wait_until_drawn([&](const ScreenModel& screen) {
    return screen.cursor_visible() && screen.line(screen.row()) == "? What view do you like to do? Te" &&
           screen.col() == 33;
  })) << pty->output();
  pty->send(kEnter);
  ASSERT_TRUE(pty->wait_for_screen("Tasks and microtasks"));
  EXPECT_FALSE(pty->drawn().cursor_visible());
  EXPECT_TRUE(pty->drawn().alternate());
  pty->send("q");
  ASSERT_TRUE(pty->wait_for_screen("Novelty link: " + site_.origin() + "/story/article"));
  const std::string& out = pty->output();
  // This line and the next look backwards from the link line. This one demands that the cursor was
  // shown at some point before it, since a failed rfind() gives npos and npos is never less.
  EXPECT_LT(out.rfind("\x1b[?25h", out.find("Novelty link: ")), out.find("Novelty link: "));
  // The last "show" must come after the last "hide", so the cursor is visible when the link is
  // printed. Without a hide the right side is npos and the check fails, so some hide must have
  // happened before.
  EXPECT_GT(out.rfind("\x1b[?25h", out.find("Novelty link: ")), out.rfind("\x1b[?25l", out.find("Novelty link: ")));
  ASSERT_TRUE(waits_with_cursor_after(*pty, "Do you want to search more news?")) << pty->output();
  pty->send(kEnter);
  EXPECT_EQ(pty->wait_exit(), 0);
}

TEST_F(Interactive, WebViewStartsTheBrowserWithTheStoryLink) {
  auto pty = start({"-l", "go"});
  answer(*pty, "What new do you like to watch?", kDown + kEnter);
  answer(*pty, "What view do you like to do?", kEnter);
  ASSERT_TRUE(pty->wait_for_screen("Novelty link: " + site_.origin() + "/story/gopher"));
  answer(*pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty->wait_exit(), 0);
  EXPECT_EQ(site_.browser_log(), site_.origin() + "/story/gopher\n");
}

TEST_F(Interactive, EmptyPageFallsBackToTheBrowser) {
  auto pty = start({"today", "-l", "javascript"});
  answer(*pty, "What new do you like to watch?", "picture" + kEnter);
  answer(*pty, "What view do you like to do?", "Term" + kEnter);
  // A terminal's output processing turns "\n" into "\r\n", hence the pair inside the expected
  // text.
  ASSERT_TRUE(pty->wait_for_screen("Content of new cannot be loaded in terminal\r\nOpening browser instead"));
  ASSERT_TRUE(pty->wait_for_screen("Novelty link: " + site_.origin() + "/story/empty"));
  answer(*pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty->wait_exit(), 0);
  EXPECT_EQ(site_.browser_log(), site_.origin() + "/story/empty\n");
}

TEST_F(Interactive, VideoStoryGoesStraightToTheBrowser) {
  auto pty = start({"today", "-l", "js"});
  answer(*pty, "What new do you like to watch?", "Watch" + kEnter);
  answer(*pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty->wait_exit(), 0);
  // These absences are checked after the exit, when nothing more can appear; checked earlier they
  // could pass just because the text had not come yet.
  EXPECT_EQ(pty->screen().find("What view do you like to do?"), std::string::npos);
  EXPECT_EQ(pty->screen().find("Novelty link"), std::string::npos);
  EXPECT_EQ(site_.browser_log(), site_.origin() + "/story/video\n");
}

TEST_F(Interactive, StoryDownloadErrorEndsWithStatusOne) {
  auto pty = start({"today", "-l", "js"});
  // This story links to /story/missing. The run ends before the view menu shows, so the page is
  // fetched before a view is asked for.
  answer(*pty, "What new do you like to watch?", "gone away" + kEnter);
  EXPECT_EQ(pty->wait_exit(), 1);
  EXPECT_NE(pty->screen().find("Error: "), std::string::npos) << pty->screen();
  EXPECT_EQ(pty->screen().find("What view do you like to do?"), std::string::npos);
  EXPECT_EQ(pty->screen().find("Do you want to search more news?"), std::string::npos);
}

TEST_F(Interactive, ArchiveLoopAsksLanguageIssueAndStoryEveryPass) {
  auto pty = start({"-a"});
  answer(*pty, "Which language do you want to check news?", "go" + kEnter);
  answer(*pty, "Which new would you like to watch?", kEnter);
  answer(*pty, "What new do you like to watch?", kEnter);
  answer(*pty, "What view do you like to do?", kEnter);
  // "No" is the first entry of this question, which is why Enter alone ends the other runs; one
  // step down is "Yes".
  answer(*pty, "Do you want to search more news?", kDown + kEnter);
  // Yes: the language menu comes again.
  ASSERT_TRUE(pty->wait_for_screen("search more news? Yes"));
  answer(*pty, "Which language do you want to check news?", kUp + kEnter);  // Cpp
  answer(*pty, "Which new would you like to watch?", kEsc);
  EXPECT_EQ(pty->wait_exit(), 1);
  EXPECT_NE(pty->screen().find("Operation cancelled: no novelty provided"), std::string::npos);
}

TEST_F(Interactive, FixedLanguageRepeatsWithYes) {
  auto pty = start({"-l", "php"});
  answer(*pty, "What new do you like to watch?", kEnter);
  answer(*pty, "What view do you like to do?", kEnter);
  answer(*pty, "Do you want to search more news?", "Y" + kEnter);
  ASSERT_TRUE(pty->wait_for_screen("search more news? Yes"));
  // The newest issue is fetched again and its stories offered again, without a language menu.
  ASSERT_TRUE(wait_for_after(*pty, "Do you want to search more news?", "What new do you like to watch?"))
      << pty->screen();
  answer(*pty, "What new do you like to watch?", "\x03");  // Ctrl-C on the story menu behaves like Esc
  EXPECT_EQ(pty->wait_exit(), 1);
  EXPECT_EQ(pty->screen().find("Which language do you want to check news?"), std::string::npos);
  EXPECT_NE(pty->screen().find("Operation cancelled: No new provided"), std::string::npos);
  EXPECT_EQ(site_.browser_log(), site_.origin() + "/story/article\n");
}

TEST_F(Interactive, EscOnTheViewMenuCancels) {
  auto pty = start({"today", "-l", "js"});
  answer(*pty, "What new do you like to watch?", kEnter);
  answer(*pty, "What view do you like to do?", kEsc);
  EXPECT_EQ(pty->wait_exit(), 1);
  EXPECT_NE(pty->screen().find("Operation cancelled: No view provided"), std::string::npos);
}

TEST_F(Interactive, AskMoreCancelIsNo) {
  auto pty = start({"today", "-l", "go"});
  answer(*pty, "What new do you like to watch?", kEnter);
  answer(*pty, "What view do you like to do?", kEnter);
  // By now the story has been shown, so cancelling this question means "No" and ends with status
  // 0, while Esc on the earlier menus ends with status 1.
  answer(*pty, "Do you want to search more news?", kEsc);
  EXPECT_EQ(pty->wait_exit(), 0);
}

TEST_F(Interactive, FatalStopAfterAMenuRestoresTheTerminal) {
  // Only the Go address is replaced, with one whose archive page yields no issue to open. The
  // language menu has already run in the terminal by then, so the fatal stop must still leave the
  // settings as they were.
  auto pty = start({"-a"}, {{"PRESSBY_SITE_GO", site_.origin() + "/broken"}});
  answer(*pty, "Which language do you want to check news?", "Go" + kEnter);
  EXPECT_EQ(pty->wait_exit(), 101);
  EXPECT_NE(pty->screen().find("failed to get first element url"), std::string::npos) << pty->screen();
  EXPECT_EQ(pty->stty(), pristine_stty());
}

TEST_F(Interactive, TerminationWhileReadingRestoresTheTerminal) {
  auto pty = start({"today", "-l", "js"});
  answer(*pty, "What new do you like to watch?", kEnter);
  answer(*pty, "What view do you like to do?", "Terminal" + kEnter);
  ASSERT_TRUE(pty->wait_for_screen("Tasks and microtasks"));
  pty->kill_with(SIGTERM);
  EXPECT_EQ(pty->wait_exit(), 128 + SIGTERM);
  const std::string& out = pty->output();
  auto entered = out.find("\x1b[?1049h");
  // Searching from the entry into the alternate screen makes both sequences count only if they
  // follow it. If the reader was never entered, the start is npos and both searches fail.
  EXPECT_NE(out.find("\x1b[?1049l", entered), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25h", entered), std::string::npos);
  EXPECT_EQ(pty->stty(), pristine_stty());
}

TEST_F(Interactive, SummaryModeSummarisesWithoutAViewMenu) {
  auto pty = start({"-r", "today"});
  answer(*pty, "Which language do you want to check news?", "py" + kEnter);
  answer(*pty, "What new do you like to watch?", "DataFrames" + kEnter);
  ASSERT_TRUE(pty->wait_for_screen("- Copy-on-write makes DataFrames cheaper to pass around."));
  ASSERT_TRUE(pty->wait_for_screen("Ia drafting novelty"));
  // Summary mode writes "novelty link" with a small n, while the views write "Novelty link". The
  // search is case-sensitive, so the two are not interchangeable.
  ASSERT_TRUE(pty->wait_for_screen("novelty link: " + site_.origin() + "/story/pandas"));
  answer(*pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty->wait_exit(), 0);
  EXPECT_EQ(pty->screen().find("What view do you like to do?"), std::string::npos);
  // The service has no /summarize: one Chat request follows, under the one spinner.
  EXPECT_EQ(site_.summary_requests(), (std::vector<std::string>{"POST /summarize", "POST /v2/chat"}));
  expect_one_successful_summary(pty->screen());
}

TEST_F(Interactive, IaDraftViewPrintsTheSummaryAndTheLinkLine) {
  auto pty = start({"today", "-l", "cpp"});
  answer(*pty, "What new do you like to watch?", kDown + kEnter);
  answer(*pty, "What view do you like to do?", "Ia" + kEnter);
  ASSERT_TRUE(pty->wait_for_screen("- Profiling"));
  ASSERT_TRUE(pty->wait_for_screen("Novelty link: " + site_.origin() + "/story/gopher"));
  answer(*pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty->wait_exit(), 0);
  EXPECT_EQ(site_.summary_requests(), (std::vector<std::string>{"POST /summarize", "POST /v2/chat"}));
  expect_one_successful_summary(pty->screen());
}

TEST_F(Interactive, ServiceWithTheSummarizeEndpointGetsOnlyThatRequest) {
  SiteFixture old_service(/*summarize_endpoint=*/true);
  // start() uses site_, so this session is built directly with the other site's environment. The
  // first request succeeds there, and no fallback to chat may follow.
  PtySession pty({PRESSBY_BINARY, "today", "-l", "cpp"}, old_service.env());
  answer(pty, "What new do you like to watch?", kDown + kEnter);
  answer(pty, "What view do you like to do?", "Ia" + kEnter);
  ASSERT_TRUE(pty.wait_for_screen("- Profiling"));
  ASSERT_TRUE(pty.wait_for_screen("Novelty link: " + old_service.origin() + "/story/gopher"));
  answer(pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_EQ(old_service.summary_requests(), std::vector<std::string>{"POST /summarize"});
  expect_one_successful_summary(pty.screen());
}

TEST_F(Interactive, ChatSettingSendsOnlyTheChatRequest) {
  site_.home_dir().write(".config/pressby.json", R"({"cohere_token": "demo-token", "cohere_api": "chat"})");
  auto pty = start({"-r", "today", "-l", "go"});
  answer(*pty, "What new do you like to watch?", kEnter);
  ASSERT_TRUE(pty->wait_for_screen("novelty link: " + site_.origin() + "/story/article"));
  answer(*pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty->wait_exit(), 0);
  EXPECT_EQ(site_.summary_requests(), std::vector<std::string>{"POST /v2/chat"});
  expect_one_successful_summary(pty->screen());
}

TEST_F(Interactive, TokenPastedWithALineBreakWorksAndOneWithALineBreakInsideIsNeverSent) {
  // The doubled backslash leaves \n as a JSON escape in the file, and parsing turns it into a real
  // line break at the end of the token. A break in that place does not stop the summary.
  site_.home_dir().write(".config/pressby.json", "{\"cohere_token\": \"demo-token\\n\"}");
  auto pty = start({"-r", "today", "-l", "go"});
  answer(*pty, "What new do you like to watch?", kEnter);
  ASSERT_TRUE(pty->wait_for_screen("novelty link: " + site_.origin() + "/story/article"));
  answer(*pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty->wait_exit(), 0);
  expect_one_successful_summary(pty->screen());

  // Here the break sits in the middle. Sent as it is, the token would end its HTTP header line and
  // "X-Injected: yes" would become a header of its own, so the run must stop before any summary
  // request.
  site_.home_dir().write(".config/pressby.json", "{\"cohere_token\": \"demo-token\\r\\nX-Injected: yes\"}");
  auto refused = start({"-r", "today", "-l", "go"});
  answer(*refused, "What new do you like to watch?", kEnter);
  EXPECT_EQ(refused->wait_exit(), 1);
  EXPECT_NE(refused->screen().find("Error: cohere_token in $HOME/.config/pressby.json holds a control character"),
            std::string::npos)
      << refused->screen();
  EXPECT_EQ(refused->screen().find("X-Injected"), std::string::npos);
  EXPECT_EQ(site_.summary_requests().size(), 2u);  // those of the first run only
}

TEST_F(Interactive, OpenAiCompatibleServerGivesTheSummary) {
  // The base URL already ends in /v1 and the program adds /chat/completions, which gives the
  // request path checked below. No Cohere token is set, so this provider has to work without one.
  site_.home_dir().write(".config/pressby.json", R"({"summary_provider": "openai", "openai_base_url": ")" +
                                                     site_.origin() + R"(/v1", "openai_model": "demo"})");
  auto pty = start({"-r", "today", "-l", "go"});
  answer(*pty, "What new do you like to watch?", kEnter);
  ASSERT_TRUE(pty->wait_for_screen("novelty link: " + site_.origin() + "/story/article"));
  answer(*pty, "Do you want to search more news?", kEnter);
  EXPECT_EQ(pty->wait_exit(), 0);
  // One request, to the chat server: the Cohere stand-in is never asked.
  EXPECT_EQ(site_.summary_requests(), std::vector<std::string>{"POST /v1/chat/completions"});
  expect_one_successful_summary(pty->screen());
  EXPECT_EQ(pty->screen().find("<think>"), std::string::npos) << pty->screen();
}

// A Ctrl-C at any moment of the wait ends it the same way, whichever service is awaited: as soon as the
// spinner shows, and once the service holds the request. Each moment is a state the test waits for.
TEST_F(Interactive, CtrlCWhileALocalModelThinksCancelsTheSummary) {
  struct Case {
    const char* name;
    std::string config;
    bool request_in;  // wait until the service holds the request
  };
  const std::string openai = R"({"summary_provider": "openai", "openai_base_url": ")" + site_.origin() +
                             R"(/slow/v1", "openai_model": "demo"})";
  const std::string cohere = R"({"cohere_token": "tok", "cohere_api": "summarize"})";
  const Case cases[] = {
      {"local model, at the first frame", openai, false},
      {"local model, request in", openai, true},
      {"cohere, at the first frame", cohere, false},
      {"cohere, request in", cohere, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site_.home_dir().write(".config/pressby.json", c.config);
    // The request log grows over the four cases, so "the request is in" means more entries than at
    // this point, not a fixed count.
    const std::size_t before = site_.summary_requests().size();
    // The Cohere cases get their slow address from this variable; the OpenAI-compatible ones carry
    // it in openai_base_url.
    auto pty = start({"-r", "today", "-l", "go"}, {{"PRESSBY_COHERE_URL", site_.origin() + "/slow"}});
    answer(*pty, "What new do you like to watch?", kEnter);
    ASSERT_TRUE(pty->wait_for_screen("Ia drafting novelty"));
    if (c.request_in) {
      ASSERT_TRUE(pty->wait_until([&](const std::string&) { return site_.summary_requests().size() > before; }));
    }
    pty->send("\x03");
    ASSERT_TRUE(pty->wait_for_screen("Operation cancelled: No summary")) << pty->screen();
    EXPECT_EQ(pty->wait_exit(), 1);
    EXPECT_NE(pty->screen().find("× Ia drafting novelty"), std::string::npos) << pty->screen();
    EXPECT_EQ(pty->screen().find("Do you want to search more news?"), std::string::npos) << pty->screen();
    EXPECT_EQ(pty->stty(), pristine_stty());
  }
}

TEST_F(Interactive, ConfigurationThatIsAFifoIsRefusedAtOnce) {
  std::string path = site_.home() + "/.config/pressby.json";
  // The fixture's home comes with a configuration file. It has to go first, because mkfifo() fails
  // with EEXIST on a path that exists.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, and this test never
  // provides one. A program that opened it like a plain file would hang instead of ending with
  // status 1.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  auto pty = start({"-r", "today", "-l", "go"});
  answer(*pty, "What new do you like to watch?", kEnter);
  EXPECT_EQ(pty->wait_exit(), 1);
  EXPECT_NE(pty->screen().find("Failed to read config file: "), std::string::npos) << pty->screen();
  EXPECT_TRUE(site_.summary_requests().empty());
}

TEST_F(Interactive, SummaryWithoutConfigurationEndsWithStatusOne) {
  auto pty = start({"today", "-l", "go", "-r"}, {{"HOME", site_.home() + "/nothing-here"}});
  answer(*pty, "What new do you like to watch?", kEnter);
  ASSERT_TRUE(pty->wait_for_screen("Failed to get config cohere_token"));
  EXPECT_EQ(pty->wait_exit(), 1);
  EXPECT_NE(pty->screen().find("Configure yout Cohere token in config file $HOME/.config/pressby.json"),
            std::string::npos);
  // The log also holds the page fetches, so it cannot be expected to be empty; having no POST in
  // it shows that no summary was asked for.
  for (const auto& request : site_.server().requests()) EXPECT_NE(request.method, "POST");
}

}  // namespace
}  // namespace pressby::testing
