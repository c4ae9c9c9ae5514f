#include "cli/loops.hpp"

#include <algorithm>

#include "cli/story.hpp"
#include "news/issues.hpp"
#include "sys/stdio.hpp"
#include "tui/menus.hpp"

namespace pressby {
namespace {

std::expected<void, Error> show_issue(Lang lang, const std::string& link, bool summaries, const Context& context) {
  return summaries ? resume_issue(lang, link, context) : watch_issue(lang, link, context);
}

}  // namespace

std::expected<void, Error> archive_loop(bool summaries, const Context& context) {
  do {
    Lang lang = select_lang(context);
    IssueList archive = fetch_issues(lang, context);
    std::string chosen =
        select_or_exit("Which new would you like to watch?", std::move(archive.titles), "no novelty provided", context);
    auto issue = std::ranges::find(archive.issues, chosen, &Issue::title);
    if (issue == archive.issues.end()) {
      (void)sys::write_all(sys::Stream::Output, "Operation cancelled: New cancel\n");
      end_with_status(1);
    }
    if (auto shown = show_issue(lang, issue->link, summaries, context); !shown) return shown;
  } while (ask_more(context));
  return {};
}

std::expected<void, Error> latest_loop(std::optional<Lang> fixed, bool summaries, const Context& context) {
  do {
    Lang lang = fixed ? *fixed : select_lang(context);
    Issue issue = fetch_latest_issue(lang, context);
    if (auto shown = show_issue(lang, issue.link, summaries, context); !shown) return shown;
  } while (ask_more(context));
  return {};
}

}  // namespace pressby
