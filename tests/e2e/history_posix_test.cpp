// The history store through the real binary: read marks across runs, search, sync against a loopback
// site, the off switch, and stores that cannot serve.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "demo_site.hpp"
#include "prompt.hpp"
#include "support/http_server.hpp"
#include "support/process.hpp"
#include "support/pty_session.hpp"
#include "support/scoped.hpp"
#include "test_programs.hpp"

namespace pressby::testing {
namespace {

// Enter as a terminal sends it: a carriage return, not a line feed.
const std::string kEnter = "\r";
const std::string kDown = "\x1b[B";
// The Esc key alone. The same byte opens kDown, so what follows it tells the two keys apart.
const std::string kEsc = "\x1b";
// The mark as the program writes it, in UTF-8. Compare it with raw output; use kDrawnMark for text
// taken from the screen model.
const std::string kMark = "\u2713 ";
// The screen model draws every character outside ASCII as '?': the mark as it shows there.
const std::string kDrawnMark = "? ";

// The offline site with a Python archive of twelve issues (1012 down to 1001, two stories each) and
// archives that can be made to answer 403; the times of the Python requests are kept.
class HistorySite {
 public:
  HistorySite() {
    auto& http = server_;
    http.get("/python/issues", [this](const RecordedRequest&, Reply& response) {
      note_python_request();
      std::string page = "<!doctype html><html><body><ul>\n";
      // Newest first, 1012 down to 1001. A sync of ten issues therefore takes 1012 to 1003 and
      // leaves 1002 and 1001, which the sync test counts on.
      for (int n = 1012; n > 1000; --n) {
        page += "<li class=\"my-1\"><a href=\"/issues/" + std::to_string(n) + "\">Issue #" + std::to_string(n) +
                "</a></li>\n";
      }
      response.set_content(page + "</ul></body></html>", "text/html; charset=utf-8");
    });
    // The number in the path becomes part of both titles and links: issue 1012 lists "Walrus
    // operators in issue 1012" at /story/p1012-walrus. A search result thus shows which issue it
    // came from.
    http.get(R"(/python/issues/(\d+))", [this](const RecordedRequest& request, Reply& response) {
      note_python_request();
      const std::string n = request.matches[1];
      const std::string o = server_.origin();
      response.set_content("<html><body><span><a href=\"" + o + "/story/p" + n +
                               "-walrus\">Walrus operators in issue " + n + "</a></span><span><a href=\"" + o +
                               "/story/p" + n + "-typing\">Typing tricks from issue " + n + "</a></span></body></html>",
                           "text/html; charset=utf-8");
    });
    // The stories' own pages, which sync keeps too.
    http.get(R"(/story/p\d+-[a-z]+)", [](const RecordedRequest& request, Reply& response) {
      // This handler does not note its request, so fetching story pages leaves the counts and gaps
      // of the Python requests as they are.
      response.set_content("<html><body><p>" + request.path + "</p></body></html>", "text/html; charset=utf-8");
    });
    // A test reaches this archive by pointing a newsletter's site variable at the origin plus
    // "/refused".
    http.get("/refused/issues", [](const RecordedRequest&, Reply& response) {
      response.status = 403;
      response.set_content("checking your browser", "text/html");
    });
    demo::add_site_routes(
        http, {.data_dir = std::string(PRESSBY_TEST_DATA) + "/site", .origin = [this] { return server_.origin(); }});
    home_.write(".config/pressby.json", "{\"cohere_token\": \"demo-token\"}");
    // A browser that does nothing and succeeds, so the Web view can be chosen in a test without
    // opening anything.
    browser_ = home_.write("browser.sh", "#!/bin/sh\nexit 0\n");
    ::chmod(browser_.c_str(), 0755);
  }

  // Builds the environment in layers: the loopback sites, then this fixture's home, browser and
  // pause, then the variables to be left unset, then the test's own values. Without the unset
  // ones, a colour setting or state folder of the person running the tests could change the output
  // or move the store away from store_path().
  EnvOverrides env(EnvOverrides extra = {}) const {
    EnvOverrides vars;
    for (auto& [name, value] : demo::site_variables(server_.origin())) vars[name] = value;
    vars["HOME"] = home_.path();
    vars["BROWSER"] = browser_;
    // The pacing test expects gaps of at least this many milliseconds, so change the two together.
    vars["PRESSBY_SYNC_PAUSE_MS"] = "150";
    for (const char* name : {"NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "WT_SESSION", "XDG_STATE_HOME"}) {
      vars[name] = std::nullopt;
    }
    // Applied last so that a test can replace a value set above, such as one newsletter's site or
    // XDG_STATE_HOME.
    for (auto& [name, value] : extra) vars[name] = value;
    return vars;
  }

  // Holds while XDG_STATE_HOME is unset, as env() leaves it. Tests that set it find the store at
  // pressby/history.sqlite3 in the folder they name.
  std::string store_path() const { return home_.path() + "/.local/state/pressby/history.sqlite3"; }
  // The folder above pressby's own, so a check that it is absent also shows that no empty folder
  // was left behind.
  std::string state_folder() const { return home_.path() + "/.local/state"; }
  const TempDir& home() const { return home_; }
  std::string origin() const { return server_.origin(); }
  HttpServer& server() { return server_; }

  // Returns a copy made under the lock, so the caller can walk it while a handler adds another
  // time.
  std::vector<std::chrono::steady_clock::time_point> python_request_times() {
    std::lock_guard lock(mutex_);
    return python_times_;
  }
  std::size_t python_requests() { return python_request_times().size(); }

 private:
  void note_python_request() {
    std::lock_guard lock(mutex_);
    python_times_.push_back(std::chrono::steady_clock::now());
  }

  HttpServer server_;
  TempDir home_;
  std::string browser_;
  // Guards python_times_, which request handlers write and the test reads.
  std::mutex mutex_;
  std::vector<std::chrono::steady_clock::time_point> python_times_;
};

// One number from the store at `path`.
std::int64_t count_in(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  // Opened read-only and without the create flag: a missing store gives -1 instead of a new empty
  // file. As -1 differs from 0, a test that expects no rows still fails when there is no store to
  // read.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  sqlite3_stmt* statement = nullptr;
  // Stays -1 when the statement cannot be prepared, for example when a table is missing, or when
  // it yields no row.
  std::int64_t value = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  // The statement goes before the connection, because sqlite3_close refuses to close while one is
  // still open. Finalizing a null statement does nothing.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

// Runs the program in a pseudo-terminal, where it shows menus, colours and progress; run_pressby
// is for captured output. The binary's path goes in front of the arguments, so callers pass just
// what follows it.
std::unique_ptr<PtySession> start(const HistorySite& site, std::vector<std::string> args, EnvOverrides extra = {}) {
  args.insert(args.begin(), PRESSBY_BINARY);
  return std::make_unique<PtySession>(args, site.env(std::move(extra)));
}

// Waits for a row equal to the whole option, so the highlight and the mark are part of the match:
// "> ? Go generics, one year on" is not satisfied by the same title unmarked or not highlighted.
bool shows_option(PtySession& pty, const std::string& option) {
  return pty.wait_until_drawn([&](const ScreenModel& screen) {
    for (std::size_t row = 0; row < screen.rows(); ++row) {
      if (screen.line(row) == option) return true;
    }
    return false;
  });
}

TEST(HistoryMarks, AStoryOpenedShowsItsMarkInTheNextPassAndAfterARestart) {
  HistorySite site;
  {
    auto pty = start(site, {"today", "-l", "go"});
    answer(*pty, "What new do you like to watch?", kEnter);
    answer(*pty, "What view do you like to do?", kEnter);  // Web
    // Down moves off the default No to Yes, which leads back to the story menu for a second pass
    // in the same process.
    answer(*pty, "Do you want to search more news?", kDown + kEnter);
    ASSERT_TRUE(shows_option(*pty, "> " + kDrawnMark + "Go generics, one year on")) << pty->drawn().text();
    // Read from the raw output because the styles are escape sequences: after the mark the style
    // is reset, and then bright cyan starts for the highlighted title.
    EXPECT_NE(pty->output().find(kMark + "\x1b[0m\x1b[96mGo generics"), std::string::npos);  // dim, then the title
    EXPECT_TRUE(shows_option(*pty, "  Profiling a gopher's lunch")) << pty->drawn().text();
    // The mark is not typed-to: the filter still matches the title from its first letter.
    answer(*pty, "What new do you like to watch?", "prof");
    // The filter was typed without Enter, so the menu is still open and the highlight has moved to
    // the story that matches.
    ASSERT_TRUE(shows_option(*pty, "> Profiling a gopher's lunch")) << pty->drawn().text();
    pty->send(kEsc);
    EXPECT_EQ(pty->wait_exit(), 1);
  }
  // A new process with the same home folder: the mark can now come from nowhere but the stored
  // history.
  auto again = start(site, {"today", "-l", "go"});
  answer(*again, "What new do you like to watch?", "");
  EXPECT_TRUE(shows_option(*again, "> " + kDrawnMark + "Go generics, one year on")) << again->drawn().text();
  again->send(kEsc);
  EXPECT_EQ(again->wait_exit(), 1);

  // The archive menu marks the issue whose stories were listed (#300), not the other one.
  auto archive = start(site, {"-a"});
  answer(*archive, "Which language do you want to check news?", "go" + kEnter);
  answer(*archive, "Which new would you like to watch?", "");
  // Looks for part of the text, not a whole row, because an issue's title goes on after its
  // number.
  const std::string screen = archive->drawn().text();
  EXPECT_NE(screen.find(kDrawnMark + "#300"), std::string::npos) << screen;
  // Two blanks in front mean that the row is neither highlighted nor marked.
  EXPECT_NE(screen.find("  #154"), std::string::npos) << screen;
  archive->send(kEsc);
  EXPECT_EQ(archive->wait_exit(), 1);
}

// Compares three runs: history off, which gives the reference text, then one that starts without a
// store, then one that finds its stories already stored. A mark or notice in the listing would
// show up as a difference.
TEST(HistoryMarks, ListOutputStaysExactlyAsWithoutHistory) {
  HistorySite site;
  auto off = run_pressby({"list", "go"}, site.env({{"PRESSBY_HISTORY", "off"}}));
  auto first = run_pressby({"list", "go"}, site.env());
  auto second = run_pressby({"list", "go"}, site.env());
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, off.out);
  EXPECT_EQ(second.out, off.out);
  EXPECT_EQ(first.err, "");
  // Two stories after two recorded runs: the second run added no duplicates. The count also shows
  // that history was really on while the output stayed the same.
  EXPECT_EQ(count_in(site.store_path(),
                     "SELECT COUNT(*) FROM stories s JOIN issues i ON i.id = s.issue WHERE i.newsletter = 'go'"),
            2);
}

// Two listings fill the store first, since a search reads what earlier runs have recorded.
// JavaScript is left unlisted so that a search limited to it finds nothing.
TEST(SearchCommand, FindsStoriesSeenBeforeByWordPrefixAndPhrase) {
  HistorySite site;
  ASSERT_EQ(run_pressby({"list", "go"}, site.env()).status, 0);
  ASSERT_EQ(run_pressby({"list", "php"}, site.env()).status, 0);
  const std::string o = site.origin();
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // A result is three lines and a blank one: the title, the link, and then the newsletter with its
  // issue's title and date.
  const std::string generics =
      "Go generics, one year on\n-> " + o + "/story/article\nGo, #300 Go generics, one year on (2026-12-10)\n\n";
  const std::string gopher =
      "Profiling a gopher's lunch\n-> " + o + "/story/gopher\nGo, #300 Go generics, one year on (2026-12-10)\n\n";
  // 1000 rounds of two words make 2000, far above the limit of 32 words. They pass because case is
  // ignored and repeats count once, which leaves a single word.
  std::string repeated_lunch;  // a repeated word counts once: no refusal, no wait
  for (int i = 0; i < 1000; ++i) repeated_lunch += "lunch LUNCH ";
  // In turn: a plain word, a prefix in another case, a quoted phrase, two words given as separate
  // arguments, and one word repeated many times.
  const std::vector<Case> cases = {
      {{"search", "lunch"}, gopher},
      {{"search", "LUNC*"}, gopher},
      {{"search", "\"one year on\""}, generics},
      {{"search", "generics", "year"}, generics},
      {{"search", repeated_lunch}, gopher},
  };
  for (const auto& c : cases) {
    auto result = run_pressby(c.args, site.env({{"NO_COLOR", "1"}}));
    EXPECT_EQ(result.status, 0) << c.args[1] << result.err;
    EXPECT_EQ(result.out, c.out) << c.args[1];
  }
  // Per newsletter: both newsletters list a story at /story/article.
  auto everywhere = run_pressby({"search", "article"}, site.env());
  EXPECT_EQ(everywhere.status, 0);
  EXPECT_NE(everywhere.out.find("PHP release notes, explained"), std::string::npos) << everywhere.out;
  auto only_go = run_pressby({"search", "article", "-l", "go"}, site.env());
  EXPECT_EQ(only_go.out, generics);
  // The answer that nothing matches goes to standard output, even though the status is 1.
  auto only_js = run_pressby({"search", "article", "-l", "js"}, site.env());
  EXPECT_EQ(only_js.status, 1);
  EXPECT_EQ(only_js.out, "No story in the history matches article\n");

  // Captured output is plain unless colour is forced. When it is, the title is blue and the arrow
  // bright green, while the link and the newsletter line stay plain.
  auto coloured = run_pressby({"search", "lunch"}, site.env({{"CLICOLOR_FORCE", "1"}}));
  EXPECT_EQ(coloured.out, "\x1b[34mProfiling a gopher's lunch\x1b[0m\n\x1b[92m->\x1b[0m " + o +
                              "/story/gopher\nGo, #300 Go generics, one year on (2026-12-10)\n\n");
}

// Two kinds of failure share status 1 and differ in where they speak: a query without a match
// answers on standard output, while one that cannot be read leaves that empty and explains itself
// on standard error.
TEST(SearchCommand, NoMatchAndUnreadableQueriesEndWithStatusOne) {
  HistorySite site;
  ASSERT_EQ(run_pressby({"list", "go"}, site.env()).status, 0);
  auto none = run_pressby({"search", "zebra"}, site.env());
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "No story in the history matches zebra\n");
  // Builds "go" and go1 to go32, which is 33 different words, one over the limit. They must
  // differ, because a repeated word counts once.
  std::string thirty_three_words = "go";
  for (int i = 1; i < 33; ++i) thirty_three_words += " go" + std::to_string(i);
  struct Case {
    std::string query, err;
  };
  const Case cases[] = {
      {"\"one year", "Error: a quoted phrase in the search is not closed\n"},
      {"go(",
       "Error: the search cannot be read; use words, word* for a prefix and \"quoted phrases\" (punctuation "
       "other than quotes and * goes inside quotes)\n"},
      {thirty_three_words, "Error: the search has 33 words, more than the 32 a search may have\n"},
  };
  for (const auto& c : cases) {
    auto result = run_pressby({"search", c.query}, site.env());
    EXPECT_EQ(result.status, 1) << c.query;
    EXPECT_EQ(result.out, "") << c.query;
    EXPECT_EQ(result.err, c.err) << c.query;
  }
  auto bad_lang = run_pressby({"search", "go", "-l", "cobol"}, site.env());
  EXPECT_EQ(bad_lang.status, 1);
  EXPECT_EQ(bad_lang.out, "Lang is not valid\n");
}

TEST(SyncCommand, StoresTheNewestTenIssuesThenOnlyWhatIsNewPacingItsRequests) {
  HistorySite site;
  // Run without --issues to check the default of ten.
  auto first = run_pressby({"sync", "-l", "python"}, site.env());
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "sync python: 10 new issues stored, 0 stored before\n");  // no progress line off a terminal
  EXPECT_EQ(first.err, "");
  // stories_listed is set for an issue whose stories have been stored. Ten such issues with two
  // stories each give the 20 below.
  EXPECT_EQ(count_in(site.store_path(), "SELECT COUNT(*) FROM issues WHERE stories_listed IS NOT NULL"), 10);
  EXPECT_EQ(count_in(site.store_path(), "SELECT COUNT(*) FROM stories"), 20);
  // Issue 1002 is the eleventh newest. It has no row at all, so a sync does not record issues that
  // it merely passed over in the archive.
  EXPECT_EQ(count_in(site.store_path(), "SELECT COUNT(*) FROM issues WHERE link LIKE '%/issues/1002'"), 0);
  const auto times = site.python_request_times();
  ASSERT_EQ(times.size(), 11u);  // the archive, then ten issue pages, one at a time
  // Starts at 1 to compare each request with the one before it. Just the lower bound is checked,
  // so a slow machine cannot fail the test.
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(150)) << "request " << i;
  }

  // The language can be given as "py" here, while the sync above used "python".
  auto found = run_pressby({"search", "walrus", "-l", "py"}, site.env({{"NO_COLOR", "1"}}));
  EXPECT_EQ(found.status, 0);
  EXPECT_NE(found.out.find("Walrus operators in issue 1012\n"), std::string::npos) << found.out;

  // The number counts issues from the top of the archive, not new ones: of the newest 12, ten are
  // stored already and two remain.
  auto second = run_pressby({"sync", "-l", "python", "--issues", "12"}, site.env());
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "sync python: 2 new issues stored, 10 stored before\n");
  EXPECT_EQ(site.python_requests(), 11u + 3u);  // the archive and the two issues not stored yet
  // With all 12 stored, the archive is still read once to look for new issues, which takes the
  // total from 14 requests to 15.
  auto third = run_pressby({"sync", "-l", "python", "--issues", "12"}, site.env());
  EXPECT_EQ(third.out, "sync python: 0 new issues stored, 12 stored before\n");
  EXPECT_EQ(site.python_requests(), 15u);
}

TEST(SyncCommand, ARefusedNewsletterStopsAloneAndTheOthersFinish) {
  HistorySite site;
  // The story pages are left out: this is about the newsletters (a story page that fails stops nothing).
  auto result =
      run_pressby({"sync", "--issues", "1", "--no-pages"}, site.env({{"PRESSBY_SITE_GO", site.origin() + "/refused"}}));
  // One refused newsletter is enough for status 1, although the others complete.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "sync go stopped: the site refused an automated request (status 403) at " + site.origin() +
                            "/refused/issues\n");
  for (const char* name : {"javascript", "rust", "python", "php", "cpp"}) {
    EXPECT_NE(result.out.find(std::string("sync ") + name + ": 1 new issues stored, 0 stored before\n"),
              std::string::npos)
        << name << "\n"
        << result.out;
  }
  // The refused newsletter is reported on standard error alone and gets no summary line.
  EXPECT_EQ(result.out.find("sync go"), std::string::npos);
}

// An issue page without a story (a bot check's page served with 200, a new layout) stops its newsletter
// and marks nothing, so a later sync stores its stories once the page shows them.
TEST(SyncCommand, AnIssuePageWithoutStoriesStopsItsNewsletterAndIsStoredOnceItShowsThem) {
  HistorySite site;
  // A server of its own, so that the test can change what the issue page shows between two runs.
  HttpServer go;
  // Atomic because the test sets it while the server's handler reads it.
  std::atomic<bool> fixed{false};
  go.serve("/issues", "<div class=\"issue\"><a href=\"/issues/7\">#7 Seven</a></div>");
  go.get("/issues/7", [&](const RecordedRequest&, Reply& response) {
    response.set_content(fixed ? "<p class=\"mainlink\"><a href=\"/story/seven\">Seventh heaven</a></p>"
                               : "<p>Checking your browser</p>",
                         "text/html; charset=utf-8");
  });
  const EnvOverrides env = {{"PRESSBY_SITE_GO", go.origin()}, {"NO_COLOR", "1"}};
  const std::string issue = go.origin() + "/issues/7";

  auto stopped = run_pressby({"sync", "-l", "go"}, site.env(env));
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(stopped.out, "");
  EXPECT_EQ(stopped.err, "sync go stopped: no story found at " + issue + "\n");
  // The issue stays unmarked. If it were marked, the next sync would count it as stored before and
  // skip the stories that the page now shows.
  EXPECT_EQ(count_in(site.store_path(), "SELECT COUNT(*) FROM issues WHERE stories_listed IS NOT NULL"), 0);

  fixed = true;
  auto synced = run_pressby({"sync", "-l", "go"}, site.env(env));
  EXPECT_EQ(synced.status, 0) << synced.err;
  EXPECT_EQ(synced.out, "sync go: 1 new issues stored, 0 stored before\n");
  auto found = run_pressby({"search", "heaven"}, site.env(env));
  EXPECT_EQ(found.status, 0) << found.err;
  // The link is printed as the page gave it, relative and without the host. The issue's address
  // stands where other results show a title, and no date follows.
  EXPECT_EQ(found.out, "Seventh heaven\n-> /story/seven\nGo, " + issue + "\n\n");
}

TEST(SyncCommand, ShowsItsProgressOnATerminal) {
  HistorySite site;
  auto pty = start(site, {"sync", "-l", "python", "--issues", "3"});
  EXPECT_EQ(pty->wait_exit(), 0);
  // The steps are sought in the raw output, which keeps what was written even if a later step was
  // drawn over it.
  for (const char* step : {"sync python 1/3", "sync python 2/3", "sync python 3/3"}) {
    EXPECT_NE(pty->output().find(step), std::string::npos) << step << "\n" << pty->output();
  }
  EXPECT_NE(pty->screen().find("sync python: 3 new issues stored"), std::string::npos);
}

TEST(HistorySwitch, EitherFormCreatesNoFileAndSearchAndSyncSayHistoryIsOff) {
  struct Case {
    std::string name;
    EnvOverrides env;
    std::string config;
  };
  const Case cases[] = {
      {"variable", {{"PRESSBY_HISTORY", "off"}}, "{\"cohere_token\": \"demo-token\"}"},
      {"configuration", {}, "{\"cohere_token\": \"demo-token\", \"history\": false}"},
  };
  const std::string off =
      "Error: history is off (PRESSBY_HISTORY=off or \"history\": false in the configuration file)\n";
  for (const auto& c : cases) {
    // A new site for each case, so that a folder made in one cannot hide or cause a result in the
    // other.
    HistorySite site;
    // Replaces the configuration that the fixture wrote. The first case writes the same text
    // again, so there the variable alone turns history off.
    site.home().write(".config/pressby.json", c.config);
    EXPECT_EQ(run_pressby({"list", "go"}, site.env(c.env)).status, 0) << c.name;
    for (std::vector<std::string> args : {std::vector<std::string>{"search", "go"}, std::vector<std::string>{"sync"}}) {
      auto result = run_pressby(args, site.env(c.env));
      EXPECT_EQ(result.status, 1) << c.name << " " << args[0];
      EXPECT_EQ(result.err, off) << c.name << " " << args[0];
    }
    // Goes through a whole menu pass and opens a story, which with history on would be recorded.
    auto pty = start(site, {"today", "-l", "go"}, c.env);
    answer(*pty, "What new do you like to watch?", kEnter);
    answer(*pty, "What view do you like to do?", kEnter);
    answer(*pty, "Do you want to search more news?", kEnter);
    EXPECT_EQ(pty->wait_exit(), 0);
    // Comes last, so that it covers the listing, both refused commands and the menu pass.
    EXPECT_FALSE(std::filesystem::exists(site.state_folder())) << c.name;
  }
}

TEST(HistorySwitch, AnInvalidConfigurationLeavesHistoryOn) {
  HistorySite site;
  // The closing brace is missing, so the file is not valid JSON and its "history": false has no
  // effect. Two stored stories show that history stayed on.
  site.home().write(".config/pressby.json", "{\"history\": false");
  auto result = run_pressby({"list", "go"}, site.env());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(count_in(site.store_path(), "SELECT COUNT(*) FROM stories"), 2);
}

// Each broken store: the listing as without history, one warning line naming the file, status 0.
TEST(HistoryTrouble, AStoreThatCannotServeGivesOneWarningAndPressbyGoesOn) {
  HistorySite site;
  const std::string plain = run_pressby({"list", "go"}, site.env({{"PRESSBY_HISTORY", "off"}})).out;

  // Corrupt: not a database; left exactly as it was.
  {
    TempDir state;
    // Longer than SQLite's 100-byte header and not starting with its signature, so SQLite itself
    // reports that this is no database.
    const std::string garbage(3000, 'g');
    const std::string file = state.write("pressby/history.sqlite3", garbage);
    auto result = run_pressby({"list", "go"}, site.env({{"XDG_STATE_HOME", state.path()}}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, plain);
    EXPECT_EQ(result.err, "pressby: no history in this run: " + file +
                              " is not a history file pressby can read (file is not a database); it is left as "
                              "it is\n");
    EXPECT_EQ(read_file(file), garbage);
    // A listing can do without the store, but a search has nothing else to read: it fails, with a
    // single line.
    auto search = run_pressby({"search", "go"}, site.env({{"XDG_STATE_HOME", state.path()}}));
    EXPECT_EQ(search.status, 1);
    EXPECT_EQ(std::count(search.err.begin(), search.err.end(), '\n'), 1) << search.err;
  }
  // Unwritable: the state folder cannot be made (a file stands where a folder should).
  {
    TempDir state;
    // A plain file used as the state folder makes creating anything below it fail with "Not a
    // directory". This works for the superuser too, whom folder modes would not stop.
    const std::string blocker = state.write("blocker", "a file");
    auto result = run_pressby({"list", "go"}, site.env({{"XDG_STATE_HOME", blocker}}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, plain);
    EXPECT_EQ(result.err, "pressby: no history in this run: cannot open " + blocker +
                              "/pressby/history.sqlite3 (Not a directory)\n");
  }
  // Locked: another program holds the write lock past the timeout; the menus still work.
  {
    TempDir state;
    // An ordinary run creates the store first, so that there is a complete file to lock.
    ASSERT_EQ(run_pressby({"list", "go"}, site.env({{"XDG_STATE_HOME", state.path()}})).status, 0);
    const std::string file = state.path() + "/pressby/history.sqlite3";
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // EXCLUSIVE takes the lock at once; a plain BEGIN would wait for the first read or write. It
    // is held through both runs below, until the ROLLBACK.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Python has not been listed into this store, so its stories must come from the site while the
    // store is locked.
    auto result = run_pressby({"list", "python"}, site.env({{"XDG_STATE_HOME", state.path()}}));
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Walrus operators in issue 1012"), std::string::npos);
    EXPECT_EQ(result.err, "pressby: no history in this run: " + file + " is locked by another program\n");
    auto pty = start(site, {"today", "-l", "go"}, {{"XDG_STATE_HOME", state.path()}});
    answer(*pty, "What new do you like to watch?", kEnter);
    answer(*pty, "What view do you like to do?", kEnter);
    answer(*pty, "Do you want to search more news?", kEnter);
    EXPECT_EQ(pty->wait_exit(), 0);
    const std::string screen = pty->screen();
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n') > 0, true);
    // Listing and opening a story both concern the store, yet the session as a whole may warn
    // once.
    std::size_t warnings = 0;
    for (std::size_t at = screen.find("no history in this run"); at != std::string::npos;
         at = screen.find("no history in this run", at + 1)) {
      ++warnings;
    }
    EXPECT_EQ(warnings, 1u) << screen;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
  // Read-only: the file's modes forbid writing; the superuser writes whatever the modes say, so for it the
  // file is made immutable instead (and mutable again before the folder is removed).
  {
    TempDir state;
    // The store is created while it is still writable, so that the run below meets a sound file
    // that it cannot write.
    ASSERT_EQ(run_pressby({"list", "go"}, site.env({{"XDG_STATE_HOME", state.path()}})).status, 0);
    const std::string file = state.path() + "/pressby/history.sqlite3";
    const bool superuser = ::geteuid() == 0;
    if (superuser) {
      ASSERT_EQ(run_process({"/usr/bin/chattr", "+i", file}).status, 0) << "chattr +i is needed to test this as root";
    } else {
      ::chmod(file.c_str(), 0400);
    }
    auto result = run_pressby({"list", "go"}, site.env({{"XDG_STATE_HOME", state.path()}}));
    if (superuser) run_process({"/usr/bin/chattr", "-i", file});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, plain);
    EXPECT_EQ(result.err, "pressby: no history in this run: " + file + " is read-only\n");
  }
}

// A history file in a place someone else may change is not used (one warning, the listing as without
// history, status 0); nothing is created through a link. The folder of another user needs root to make.
TEST(HistoryTrouble, AnUnsafePlaceIsNotUsed) {
  HistorySite site;
  const std::string plain = run_pressby({"list", "go"}, site.env({{"PRESSBY_HISTORY", "off"}})).out;
  struct Case {
    std::string name;
    bool needs_root;
    // Prepares the pressby folder with one thing wrong with it; `words` is the reason expected in
    // brackets in the warning.
    std::function<void(const std::string& folder)> make;
    std::string words;
  };
  const std::string elsewhere = "/elsewhere.sqlite3";
  const Case cases[] = {
      {"a folder anyone may write", false,
       [](const std::string& folder) {
         // The mode is set in a separate step because the umask may remove the write bits when the
         // folder is created.
         std::filesystem::create_directories(folder);
         ::chmod(folder.c_str(), 0777);
       },
       "its folder may be written by other users; chmod go-w on it makes it private"},
      {"a folder its group may write", false,
       [](const std::string& folder) {
         // Write permission for the group is enough for a refusal, even with others shut out.
         std::filesystem::create_directories(folder);
         ::chmod(folder.c_str(), 0770);
       },
       "its folder may be written by other users; chmod go-w on it makes it private"},
      {"another user's folder", true,
       [](const std::string& folder) {
         // The mode is acceptable here, which leaves the owner as the one thing wrong.
         std::filesystem::create_directories(folder);
         ::chmod(folder.c_str(), 0755);
         ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
       },
       "its folder belongs to another user"},
      {"a symbolic link in the file's place", false,
       [&elsewhere](const std::string& folder) {
         std::filesystem::create_directories(folder);
         ::chmod(folder.c_str(), 0700);
         // The link points to a file that does not exist. Opening the store through it with
         // permission to create would make that file, which is what the last check of the loop
         // looks for.
         ASSERT_EQ(::symlink((folder + elsewhere).c_str(), (folder + "/history.sqlite3").c_str()), 0);
       },
       "a symbolic link stands in its place; it is not followed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Changing a folder's owner takes root, so for other users this case is passed over and not
    // failed.
    if (c.needs_root && ::geteuid() != 0) continue;
    TempDir state;
    const std::string folder = state.path() + "/pressby";
    c.make(folder);
    const std::string file = folder + "/history.sqlite3";
    auto result = run_pressby({"list", "go"}, site.env({{"XDG_STATE_HOME", state.path()}}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, plain);
    EXPECT_EQ(result.err, "pressby: no history in this run: cannot open " + file + " (" + c.words + ")\n");
    // No store in the folder, and none where the link points (exists() follows the link).
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(folder + elsewhere));
  }
}

TEST(HistoryTrouble, AnExistingHistoryFileOthersCanReadBecomesTheUsersAlone) {
  HistorySite site;
  ASSERT_EQ(run_pressby({"list", "go"}, site.env()).status, 0);
  // Loosens the mode that pressby gave the file, as if it had been made readable by others.
  ASSERT_EQ(::chmod(site.store_path().c_str(), 0644), 0);
  auto result = run_pressby({"list", "php"}, site.env());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  struct stat info {};
  ASSERT_EQ(::stat(site.store_path().c_str(), &info), 0);
  // The mask drops the file type and keeps the permission bits, including setuid, setgid and
  // sticky, so the mode must be exactly 0600.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  // Go from before the change and PHP from after it: tightening the mode lost nothing, and the
  // store still takes new stories.
  EXPECT_EQ(
      count_in(site.store_path(), "SELECT COUNT(DISTINCT i.newsletter) FROM stories s JOIN issues i ON i.id = s.issue"),
      2);
}

// The threads just start and wait for separate processes, which meet at the same store file. The
// second thread lists its five newsletters one after another while the sync runs.
TEST(HistoryTrouble, TwoPressbyWritingAtOnceLoseNothing) {
  HistorySite site;
  std::thread python([&] { EXPECT_EQ(run_pressby({"sync", "-l", "python"}, site.env()).status, 0); });
  std::thread others([&] {
    for (const char* lang : {"go", "js", "rust", "php", "cpp"}) {
      EXPECT_EQ(run_pressby({"list", lang}, site.env()).status, 0);
    }
  });
  python.join();
  others.join();
  // Ten issues with two stories each, as in a sync that has the store to itself.
  EXPECT_EQ(count_in(site.store_path(),
                     "SELECT COUNT(*) FROM stories s JOIN issues i ON i.id = s.issue WHERE i.newsletter = 'python'"),
            20);
  // Python from the sync and the five listed newsletters make six.
  EXPECT_EQ(
      count_in(site.store_path(), "SELECT COUNT(DISTINCT i.newsletter) FROM stories s JOIN issues i ON i.id = s.issue"),
      6);
}

TEST(HistoryUpgrade, AStoreOfTheFirstSchemaIsSearchedAfterTheUpgrade) {
  HistorySite site;
  const std::string folder = site.home().path() + "/.local/state/pressby";
  std::filesystem::create_directories(folder);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(site.store_path().c_str(), &db), SQLITE_OK);
  // In this schema a story names its issue by newsletter and link, while the other tests join
  // stories to issues by id. The upgrade has to find the right issue for the old story, or the
  // result below could not name "This Week in Rust 600".
  const char* version_1 = R"sql(
CREATE TABLE issues (id INTEGER PRIMARY KEY, newsletter TEXT NOT NULL, link TEXT NOT NULL, title TEXT NOT NULL,
  first_seen INTEGER NOT NULL, UNIQUE (newsletter, link));
CREATE TABLE stories (id INTEGER PRIMARY KEY, newsletter TEXT NOT NULL, issue_link TEXT NOT NULL,
  title TEXT NOT NULL, link TEXT NOT NULL, first_seen INTEGER NOT NULL,
  UNIQUE (newsletter, issue_link, link, title));
CREATE TABLE opened (story INTEGER NOT NULL REFERENCES stories (id), view TEXT NOT NULL, at INTEGER NOT NULL);
INSERT INTO issues (newsletter, link, title, first_seen) VALUES ('rust', 'https://r/600', 'This Week in Rust 600', 1);
INSERT INTO stories (newsletter, issue_link, title, link, first_seen)
  VALUES ('rust', 'https://r/600', 'Const generics in practice', 'https://blog/const', 1);
PRAGMA user_version = 1;
)sql";
  ASSERT_EQ(sqlite3_exec(db, version_1, nullptr, nullptr, nullptr), SQLITE_OK);
  // Closed before pressby starts, so that the test holds no connection to the file during the
  // upgrade.
  sqlite3_close(db);
  auto result = run_pressby({"search", "const*"}, site.env({{"NO_COLOR", "1"}}));
  EXPECT_EQ(result.status, 0) << result.err;
  // The story was inserted directly under the old schema, so finding it shows that the upgrade
  // made existing rows searchable. No date is printed, as the old row holds none for the issue.
  EXPECT_EQ(result.out, "Const generics in practice\n-> https://blog/const\nRust, This Week in Rust 600\n\n");
  // The search itself brought the file from version 1 to 3; no separate command is needed. A later
  // schema version means changing this number.
  EXPECT_EQ(count_in(site.store_path(), "PRAGMA user_version"), 3);
}

}  // namespace
}  // namespace pressby::testing
