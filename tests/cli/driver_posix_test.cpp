/*
 * Checks the command line at two levels. The dispatch table runs in this process: a word list is
 * parsed into a CommandLine, and decide_action turns that into an Action. The other tests start
 * the built program and compare its standard output, standard error and exit status. Expected help
 * comes from help_text here, so the wording is not repeated in the tables. Status 0 means an
 * answer was printed, 1 a refused language or a failed write, and 2 a line that could not be
 * parsed.
 */
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include "cli/command.hpp"
#include "cli/driver.hpp"
#include "support/process.hpp"
#include "test_programs.hpp"

namespace pressby {
namespace {

using testing::run_pressby;
using Kind = Action::Kind;

// Builds a new parser and a new CommandLine on each call, so options of one table row cannot leak
// into the next. Nothing here catches CLI11's parse exceptions, so the rows have to be valid
// command lines.
CommandLine parse(std::vector<std::string> args) {
  CLI::App app;
  CommandLine command;
  define_command(app, command);
  // The parser takes argv[0] as the program's name, so the row {"today"} is passed as two entries.
  std::vector<const char*> argv = {"pressby"};
  // These pointers borrow the text of args, which must stay unchanged until app.parse has
  // returned.
  for (const auto& arg : args) argv.push_back(arg.c_str());
  app.parse(static_cast<int>(argv.size()), argv.data());
  return command;
}

// Pins the order in which options and commands win over one another: -a beats any command, a
// command beats -v, -v beats --sup, and --sup gives way to a language.
TEST(Dispatch, FirstApplicableRuleDecides) {
  struct Case {
    std::vector<std::string> args;
    Action action;
  };
  // A language before today counts only together with -r: "-l rust today" drops it, while "-r -l
  // rust today" keeps rust. A language after today replaces the earlier one, so adding "-l go"
  // gives go. With -r and no command, "-r -l rust" leaves the language empty.
  const Case cases[] = {
      {{}, {Kind::Help, false, std::nullopt}},
      {{"-a"}, {Kind::ArchiveLoop, false, std::nullopt}},
      {{"-a", "-r"}, {Kind::ArchiveLoop, true, std::nullopt}},
      {{"-a", "list", "rust"}, {Kind::ArchiveLoop, false, std::nullopt}},
      {{"-a", "-v", "--sup", "today"}, {Kind::ArchiveLoop, false, std::nullopt}},
      {{"today"}, {Kind::LatestLoop, false, std::nullopt}},
      {{"-l", "rust", "today"}, {Kind::LatestLoop, false, std::nullopt}},
      {{"-r", "-l", "rust", "today"}, {Kind::LatestLoop, true, "rust"}},
      {{"-r", "today"}, {Kind::LatestLoop, true, std::nullopt}},
      {{"-v", "today"}, {Kind::LatestLoop, false, std::nullopt}},
      {{"today", "-l", "go"}, {Kind::LatestLoop, false, "go"}},
      {{"today", "-r"}, {Kind::LatestLoop, true, std::nullopt}},
      {{"today", "-l", "go", "-r"}, {Kind::LatestLoop, true, "go"}},
      {{"-r", "-l", "rust", "today", "-l", "go"}, {Kind::LatestLoop, true, "go"}},
      {{"list", "rust"}, {Kind::List, false, "rust"}},
      {{"-v", "list", "cobol"}, {Kind::List, false, "cobol"}},
      {{"-r"}, {Kind::LatestLoop, true, std::nullopt}},
      {{"-r", "-l", "rust"}, {Kind::LatestLoop, true, std::nullopt}},
      {{"-r", "-v"}, {Kind::LatestLoop, true, std::nullopt}},
      {{"-v"}, {Kind::Version, false, std::nullopt}},
      {{"-v", "--sup", "-l", "rust"}, {Kind::Version, false, std::nullopt}},
      {{"-l", "rust"}, {Kind::LatestLoop, false, "rust"}},
      {{"--sup", "--lang", "cobol"}, {Kind::LatestLoop, false, "cobol"}},
      {{"--sup"}, {Kind::Supported, false, std::nullopt}},
      {{"search", "event", "loop"}, {Kind::Search, false, std::nullopt}},
      {{"search", "loop", "-l", "js"}, {Kind::Search, false, "js"}},
      {{"-a", "search", "loop"}, {Kind::ArchiveLoop, false, std::nullopt}},
      {{"-r", "search", "loop"}, {Kind::Search, false, std::nullopt}},
      {{"sync"}, {Kind::Sync, false, std::nullopt}},
      {{"-v", "sync", "-l", "rust", "--issues", "3"}, {Kind::Sync, false, "rust"}},
  };
  for (const auto& c : cases) {
    std::string joined;
    // The joined words serve only as the label of a failure; the parser gets the separate
    // arguments.
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(decide_action(parse(c.args)), c.action) << "args: " << joined;
  }
}

// Runs the built program and compares whole outputs, so an extra blank or a missing line end fails
// the row.
TEST(CommandLine, RealBinaryPrintsExactTextsAndStatuses) {
  const std::string help = help_text();
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  // Language names are matched exactly: "Javascript" is refused although --sup prints that
  // spelling, and so is "Rust " with its trailing blank. The list command has its own wording for
  // a refusal.
  const Case cases[] = {
      {{"-v"}, "pressby 1.3.0\n", 0},
      {{"-V"}, "pressby 1.3.0\n", 0},
      {{"--version"}, "pressby 1.3.0\n", 0},
      {{"--sup"}, "The langs supported in the cli are: Javascript, Go, Rust, Php, Python, Cpp\n", 0},
      {{"-v", "--sup"}, "pressby 1.3.0\n", 0},
      {{"-v", "-l", "rust"}, "pressby 1.3.0\n", 0},
      {{"--sup", "--lang", "cobol"}, "No exist lang cobol\n", 1},
      {{"-l", "Javascript"}, "No exist lang Javascript\n", 1},
      {{"-l", "Rust "}, "No exist lang Rust \n", 1},
      {{"-r", "-l", "cobol", "today"}, "No exist lang cobol\n", 1},
      {{"today", "-l", "cobol"}, "No exist lang cobol\n", 1},
      {{"list", "cobol"}, "Lang is not valid\n", 1},
      {{}, help, 0},
      {{"help"}, help, 0},
      {{"help", "list"}, help_text("list"), 0},
      {{"help", "today"}, help_text("today"), 0},
      {{"help", "search"}, help_text("search"), 0},
      {{"help", "sync"}, help_text("sync"), 0},
  };
  for (const auto& c : cases) {
    auto result = run_pressby(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(result.out, c.out) << joined;
    EXPECT_EQ(result.status, c.status) << joined;
    // A refused language is reported on standard output, so standard error stays empty even where
    // the status is 1.
    EXPECT_EQ(result.err, "") << joined;
  }
}

TEST(CommandLine, HelpGoesToStandardOutputWithStatusZero) {
  for (const char* flag : {"-h", "--help"}) {
    auto result = run_pressby({flag});
    EXPECT_EQ(result.status, 0);
    // The four bytes are the UTF-8 form of U+1F422, a turtle, spelled as escapes so the check does
    // not depend on the encoding of this source.
    EXPECT_NE(result.out.find("CLI to watch news in the terminal \xF0\x9F\x90\xA2"), std::string::npos);
    EXPECT_NE(result.out.find("Choose a lang for the news"), std::string::npos);
    EXPECT_NE(result.out.find("Resume the new selected by IA technology"), std::string::npos);
    EXPECT_NE(result.out.find("list latest news of a lang"), std::string::npos);
    EXPECT_NE(result.out.find("Check the latest news"), std::string::npos);
    EXPECT_NE(result.out.find("In the reader, a switches between a story's article and its whole page."),
              std::string::npos);
  }
  // A command has help of its own. Together with the "help today" row above, the comparison with
  // help_text shows that both ways of asking print the same text.
  auto today = run_pressby({"today", "--help"});
  EXPECT_EQ(today.status, 0);
  EXPECT_NE(today.out.find("Lang of the news"), std::string::npos);
  EXPECT_NE(today.out.find("PRESSBY_READER=article"), std::string::npos);
  EXPECT_EQ(today.out, help_text("today"));
  EXPECT_NE(help_text("list").find("Language to search news"), std::string::npos);
}

TEST(CommandLine, HelpThatCannotBeWrittenIsAnError) {
  // Writes to /dev/full fail as if the disk were full. The exec replaces the shell, so the status
  // is the program's own, and the single quotes keep a path with blanks in one piece.
  auto result = testing::run_process({"/bin/sh", "-c", std::string("exec '") + PRESSBY_BINARY + "' > /dev/full"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.err.starts_with("Error: ")) << result.err;
  EXPECT_TRUE(result.err.ends_with("\n")) << result.err;
}

TEST(CommandLine, ParseErrorsGoToStandardErrorWithStatusTwo) {
  // Shortened names such as --vers are refused, not completed, and today does not take the
  // top-level flags --sup and -v. For --issues, 0 and 201 are refused, while the dispatch table
  // accepts 3.
  const std::vector<std::vector<std::string>> cases = {
      {"--vers"},
      {"--support"},
      {"list"},
      {"today", "--sup"},
      {"-l"},
      {"--bogus"},
      {"frobnicate"},
      {"today", "-v"},
      {"help", "bogus"},
      {"help", "list", "today"},
      {"search"},
      {"sync", "--issues", "0"},
      {"sync", "--issues", "201"},
      {"sync", "--issues", "x"},
  };
  for (const auto& args : cases) {
    auto result = run_pressby(args);
    // The label is the first word of the row, so a row must not be empty.
    EXPECT_EQ(result.status, 2) << args[0];
    EXPECT_EQ(result.out, "") << args[0];
    EXPECT_NE(result.err, "") << args[0];
  }
}

TEST(CommandLine, FlagsGivenAValueAreParseErrors) {
  // Even an empty value, as in "--sup=", is an error, and "--sup=false" is no way to switch a flag
  // off. In the bundle "-ar=1" the value follows the last letter.
  const std::vector<std::vector<std::string>> cases = {
      {"--all=yes"},
      {"--sup=1"},
      {"--sup=false"},
      {"--resume=no"},
      {"--all=true"},
      {"--sup="},
      {"--sup={}"},
      {"-a=1"},
      {"-r=no"},
      {"-v=1"},
      {"-V=1"},
      {"--version=1"},
      {"--version="},
      {"-h=1"},
      {"--help=no"},
      {"-ar=1"},
      {"today", "-r=1"},
      {"today", "--help=1"},
      {"-l", "go", "--all=1"},
  };
  for (const auto& args : cases) {
    auto result = run_pressby(args);
    // The faulty argument has to stay last in its row, since the failure messages name that one.
    const std::string& arg = args.back();
    EXPECT_EQ(result.status, 2) << arg;
    EXPECT_EQ(result.out, "") << arg;
    // The wording tells this error apart from the other parse errors, which share status 2.
    EXPECT_NE(result.err.find("takes no value"), std::string::npos) << arg << ": " << result.err;
  }
  // A value that merely looks like a flag is still the value of the option before it.
  auto value = run_pressby({"-l", "--all=yes"});
  // The whole text becomes the language name, so the run ends as an unknown language with status 1
  // and not as a parse error with 2.
  EXPECT_EQ(value.out, "No exist lang --all=yes\n");
  EXPECT_EQ(value.status, 1);
}

}  // namespace
}  // namespace pressby
