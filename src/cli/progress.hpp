#pragma once
// What the terminal shows while a newsletter's pages load: the spinner of each download, per
// newsletter, and the downloads of news/ run under them.

#include <expected>
#include <string_view>

#include "core/failure.hpp"
#include "core/lang.hpp"
#include "core/settings.hpp"
#include "news/issues.hpp"
#include "news/novelties.hpp"
#include "tui/spinner.hpp"

namespace pressby {

// A spinner shown while a page loads; no frames means no spinner.
struct SpinnerStyle {
  const tui::FrameSet* frames = nullptr;
  std::string_view text;

  explicit operator bool() const { return frames != nullptr; }
};

// One newsletter's spinners, one per kind of download.
struct NewsletterProgress {
  SpinnerStyle issues;         // the archive, for the issue menu
  SpinnerStyle latest;         // the archive, for its newest issue in the reading loops
  SpinnerStyle latest_listed;  // the archive, for its newest issue in `list`
  SpinnerStyle news;           // an issue page, for its stories
};

const NewsletterProgress& progress_of(Lang lang);

// The downloads of news/, each under its spinner, finished with the success mark once the page is
// read; a fatal stop drops the spinner, which clears its line.
IssueList issues_with_progress(Lang lang, const Context& context);
Issue latest_issue_with_progress(Lang lang, const Context& context);
Issue latest_issue_for_list(Lang lang, const Context& context);
std::expected<NoveltyList, Error> novelties_with_progress(Lang lang, std::string_view issue_link,
                                                          const Context& context);

}  // namespace pressby
