// The program's menus on a process without a console, and what each of them does when it fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/prompts.hpp"
#include "core/failure.hpp"
#include "news/novelties.hpp"
#include "support/bounded_child.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

// Each menu runs in a child process, where a failed prompt may end the process without ending the
// test run. The table pairs the exit status with the exact line printed.
TEST(Menus, FailedPromptsEndAsEachMenuSays) {
  Context context;
  // One story is enough to get past the empty-list case, so it is the prompt itself that fails.
  const std::vector<Novelty> stories = {{.title = "a", .link = "/a"}};
  struct Case {
    std::function<void()> body;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {[&] { (void)select_lang(context); }, 1, "Operation cancelled: Lang no provided\n"},
      {[&] {
         (void)select_or_exit("Which new would you like to watch?", stories, &Novelty::title, "no novelty provided",
                              context);
       },
       1, "Operation cancelled: no novelty provided\n"},
      {[&] { (void)select_view(context); }, 1, "Operation cancelled: No view provided\n"},
      // A failed yes/no question is "No": no line, and the caller goes on.
      {[&] {
         // Status 7 would mean the question was answered yes, so the expected 0 shows that the
         // failure was taken as no.
         if (ask_more(context)) end_with_status(7);
       },
       0, ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto outcome = testing::run_in_child(cases[i].body, {.without_console = true});
    EXPECT_EQ(outcome.status, cases[i].status) << "case " << i;
    EXPECT_EQ(outcome.output, cases[i].out) << "case " << i;
  }
}

TEST(Menus, EmptyStoryListEndsWithTheCancelLine) {
  Context context;
  const std::vector<Novelty> none;
  testing::CaptureFd out(1);
  try {
    // With no stories the end arrives as an ExitRequest, which can be caught in this process, so
    // no child is needed.
    select_or_exit("What new do you like to watch?", none, &Novelty::title, "No new provided", context);
    // Reached only if the call comes back, which it must not do with nothing to choose from.
    ADD_FAILURE() << "returned";
  } catch (const ExitRequest& request) {
    EXPECT_EQ(request.status, 1);
  }
  EXPECT_EQ(out.finish(), "Operation cancelled: No new provided\n");
}

}  // namespace
}  // namespace pressby
