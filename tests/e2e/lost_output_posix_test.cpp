// Standard output that cannot take the program's lines: one "Error:" line and status 1, never a quiet 0.
#include <gtest/gtest.h>

#include <csignal>

#include "site_fixture.hpp"
#include "test_programs.hpp"

namespace pressby::testing {
namespace {

std::size_t count_lines_starting_with(const std::string& text, std::string_view prefix) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (std::string_view(text).substr(start, end - start).starts_with(prefix)) ++count;
    start = end + 1;
  }
  return count;
}

TEST(LostOutput, EveryAnswerOnAFullDeviceEndsWithOneErrorLineAndStatus1) {
  SiteFixture site;
  // Each of these writes something to standard output and nothing else: a one-line answer, a help
  // text, a listing with its spinner line, a cancelled menu (no console here), an unknown language,
  // what search found in the history (the listings above put it there) and what it did not, the line
  // that ends a newsletter's sync.
  const std::vector<std::vector<std::string>> cases = {
      {"--sup"},
      {"-v"},
      {"-V"},
      {"--version"},
      {"--help"},
      {"-h"},
      {"help", "today"},
      {"help"},
      {},
      {"list", "js"},
      {"list", "c++"},
      {"list", "python"},
      {"list", "cobol"},
      {"-l", "cobol"},
      {"today"},
      {"-a"},
      {"search", "release"},
      {"search", "zebra"},
      {"search", "go", "-l", "cobol"},
      {"sync", "-l", "php", "--issues", "1"},
      {"sync", "-l", "cobol"},
  };
  // Something for search to find.
  ASSERT_EQ(run_pressby({"list", "c++"}, site.env()).status, 0);
  StdoutSetup full_device;
  full_device.file = "/dev/full";
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& arg : args) shown += arg + " ";
    auto result = run_pressby(args, full_device, site.env({{"NO_COLOR", "1"}, {"PRESSBY_SYNC_PAUSE_MS", "0"}}));
    EXPECT_EQ(result.status, 1) << shown << result.err;
    EXPECT_EQ(result.err, "Error: cannot write to standard output: No space left on device\n") << shown;
    EXPECT_EQ(count_lines_starting_with(result.err, "Error:"), 1u) << shown;
  }
}

// A line lost on standard error has nowhere to be told: a run that would end well ends with 1, one that
// failed keeps its status.
TEST(LostOutput, ALineLostOnStandardErrorTurnsAGoodEndIntoStatus1) {
  SiteFixture site;
  TempDir state;
  // A file where the history's folder should be: the listing goes on after one warning line.
  const std::string blocker = state.write("blocker", "a file");
  const EnvOverrides env = site.env({{"NO_COLOR", "1"}, {"XDG_STATE_HOME", blocker}});
  struct Case {
    std::vector<std::string> args;
    int status;  // with standard error on a full device
  };
  const std::vector<Case> cases = {
      {{"list", "go"}, 1},     // a warning on standard error, status 0 when it is written
      {{"--sup"}, 0},          // nothing for standard error
      {{"search", "go"}, 1},   // the warning and status 1 anyway
      {{"list", "cobol"}, 1},  // status 1 without a word on standard error
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/full", PRESSBY_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto result = run_process(argv, env);
    EXPECT_EQ(result.status, c.status) << c.args[0];
  }
  // The same run with standard error written ends well.
  EXPECT_EQ(run_pressby({"list", "go"}, env).status, 0);
}

// The C++ newsletter with one issue of `count` stories, on a server of its own.
void serve_long_issue(HttpServer& server, int count) {
  server.serve("/cpp/newsletter/archive", read_file(std::string(PRESSBY_TEST_DATA) + "/site/cpp/archive.html"));
  std::string page = "<div class=\"newsletter-stories\">";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    page += "<div class=\"story\"><a class=\"title\" href=\"https://example.com/story/" + n + "\">Story number " + n +
            " of a long issue</a></div>";
  }
  page += "</div>";
  server.serve("/cpp/newsletter/420", page);
}

// A file-size limit reached in the middle of a long listing: the first write is cut short, the next one
// fails with EFBIG. What was written is the listing's beginning, and the run does not pass for complete.
TEST(LostOutput, AListingCutByAFileSizeLimitEndsWithStatus1) {
  HttpServer server;
  serve_long_issue(server, 2000);
  const EnvOverrides env = {{"PRESSBY_SITE_CPP", server.origin() + "/cpp"}, {"NO_COLOR", "1"}};

  auto whole = run_pressby({"list", "cpp"}, env);
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_GT(whole.out.size(), 100000u);

  TempDir dir;
  const std::string path = dir.path() + "/listing.txt";
  const std::size_t limit = 50000;
  StdoutSetup limited;
  limited.file = path;
  limited.file_size_limit = limit;
  // The limit holds for every file the run writes: the page store, which would grow past it and say so,
  // is left out here.
  EnvOverrides cut_env = env;
  cut_env["PRESSBY_PAGES"] = "off";
  auto cut = run_pressby({"list", "cpp"}, limited, cut_env);
  EXPECT_EQ(cut.status, 1) << cut.err;
  EXPECT_EQ(cut.err, "Error: cannot write to standard output: File too large\n");
  EXPECT_EQ(read_file(path), whole.out.substr(0, limit));
}

// A reader that has gone ends the program by SIGPIPE at its first write, as a shell pipeline expects
// (pressby list go | head -1): no error line, no other status.
TEST(LostOutput, APipeWhoseReaderHasGoneEndsTheProgramBySigpipe) {
  SiteFixture site;
  StdoutSetup closed_pipe;
  closed_pipe.reader_gone = true;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"list", "go"}, {"--sup"}, {"-V"}, {"--help"}, {}}) {
    auto result = run_pressby(args, closed_pipe, site.env());
    EXPECT_EQ(result.status, 128 + SIGPIPE) << (args.empty() ? "" : args[0]) << result.err;
    EXPECT_EQ(result.err, "") << (args.empty() ? "" : args[0]);
  }
}

}  // namespace
}  // namespace pressby::testing
