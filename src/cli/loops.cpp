/*
 * Runs the two interactive loops, one over a chosen past issue and one over the newest. Each pass
 * settles the language, fetches, records what was listed, shows the issue and asks whether to go
 * on. An error from showing an issue ends the loop at once, without that question.
 */
#include "cli/loops.hpp"

#include "cli/history.hpp"
#include "cli/progress.hpp"
#include "cli/prompts.hpp"
#include "cli/story.hpp"
#include "news/issues.hpp"

namespace pressby {
namespace {

std::expected<void, Error> show_issue(Lang lang, const std::string& link, bool summaries, const Context& context,
                                      HistoryKeeper& history) {
  return summaries ? resume_issue(lang, link, context, history) : watch_issue(lang, link, context, history);
}

}  // namespace

std::expected<void, Error> archive_loop(bool summaries, const Context& context, HistoryKeeper& history) {
  do {
    Lang lang = select_lang(context);
    IssueList archive = issues_with_progress(lang, context);
    history.record_issues(lang, archive.issues);
    // Read again on every pass, so an issue whose stories were recorded since the last menu now
    // has its mark. Marks and menu rows share their index with archive.issues, as does `chosen`.
    const std::vector<std::string> marks = history.issue_marks(lang, archive.issues);
    std::size_t chosen = select_or_exit("Which new would you like to watch?", archive.issues, &Issue::title,
                                        "no novelty provided", context, marks);
    const Issue& issue = archive.issues[chosen];
    if (auto shown = show_issue(lang, issue.link, summaries, context, history); !shown) return shown;
  } while (ask_more(context));
  return {};
}

std::expected<void, Error> latest_loop(std::optional<Lang> fixed, bool summaries, const Context& context,
                                       HistoryKeeper& history) {
  do {
    // A fixed language is reused on every pass; otherwise the user is asked each time.
    Lang lang = fixed ? *fixed : select_lang(context);
    Issue issue = latest_issue_with_progress(lang, context);
    history.record_issues(lang, std::span(&issue, 1));
    if (auto shown = show_issue(lang, issue.link, summaries, context, history); !shown) return shown;
  } while (ask_more(context));
  return {};
}

}  // namespace pressby
