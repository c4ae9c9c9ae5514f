// The program's menus on a process without a console, and what each of them does when it fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/prompts.hpp"
#include "core/failure.hpp"
#include "news/novelties.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

struct MenuOutcome {
  // Stays apart from real exit statuses, which run from 0 to 255; a child killed by a signal also
  // gives -1.
  int status = -1;
  std::string out;
};

// Runs `body` in a child in a session of its own, so it has no console to open; an orderly end
// becomes 100 + its status.
MenuOutcome without_console(const std::function<int()>& body) {
  testing::TempDir dir;
  std::string path = dir.path() + "/out";
  // Text still buffered at the fork would be copied into the child and written a second time, into
  // the output file.
  std::fflush(stdout);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    // A file, unlike a pipe, cannot fill up and block the child, so the parent can wait first and
    // read afterwards.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    int status = 0;
    try {
      status = body();
    } catch (const ExitRequest& request) {
      // The offset separates a requested end from a plain return: ExitRequest with status 1 gives
      // 101, while a body returning 1 gives 1. Bodies therefore have to return less than 100.
      status = 100 + request.status;
    }
    // _exit does not flush stdio, so without this line the menu's text would be lost.
    std::fflush(stdout);
    // Leaves without running destructors or exit handlers, so the child neither removes the
    // parent's temporary folder nor carries on with the test run.
    _exit(status);
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  // The file is read only after the child has ended, while dir still keeps its folder in place.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::read_file(path)};
}

TEST(Menus, FailedPromptsEndAsEachMenuSays) {
  Context context;
  const std::vector<Novelty> stories = {{.title = "a", .link = "/a"}};
  struct Case {
    std::function<int()> body;
    int status;
    std::string out;
  };
  // The expected 101 is 100 plus status 1. The last row expects 7, the value returned when
  // ask_more gives false, so that menu comes back instead of ending the run.
  const Case cases[] = {
      {[&] { return static_cast<int>(select_lang(context)); }, 101, "Operation cancelled: Lang no provided\n"},
      {[&] {
         return static_cast<int>(select_or_exit("Which new would you like to watch?", stories, &Novelty::title,
                                                "no novelty provided", context));
       },
       101, "Operation cancelled: no novelty provided\n"},
      {[&] { return static_cast<int>(select_view(context)); }, 101, "Operation cancelled: No view provided\n"},
      {[&] { return ask_more(context) ? 0 : 7; }, 7, ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto outcome = without_console(cases[i].body);
    EXPECT_EQ(outcome.status, cases[i].status) << "case " << i;
    EXPECT_EQ(outcome.out, cases[i].out) << "case " << i;
  }
}

TEST(Menus, EmptyStoryListEndsWithTheCancelLine) {
  Context context;
  const std::vector<Novelty> none;
  testing::CaptureFd out(1);
  try {
    select_or_exit("What new do you like to watch?", none, &Novelty::title, "No new provided", context);
    // Without this, a call that returned normally would skip the handler, and its status check
    // would not run.
    ADD_FAILURE() << "returned";
  } catch (const ExitRequest& request) {
    EXPECT_EQ(request.status, 1);
  }
  EXPECT_EQ(out.finish(), "Operation cancelled: No new provided\n");
}

}  // namespace
}  // namespace pressby
