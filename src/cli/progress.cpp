#include "cli/progress.hpp"

#include <array>
#include <optional>
#include <utility>

#include "core/output.hpp"
#include "core/text.hpp"

namespace pressby {
namespace {

// Rows in the order of Lang. The texts keep their leading blanks: frame sets without a trailing blank
// are paired with texts that start with one.
const std::array<NewsletterProgress, 6> kProgress = {{
    {.issues = {},
     .latest = {&tui::frames::moon_phase, "Fetching JavaScript Last Issue"},
     .latest_listed = {},
     .news = {&tui::frames::moon_phase, "Fetching JavaScript news"}},
    {.issues = {&tui::frames::flip, " Fetching Rust Issues"},
     .latest = {&tui::frames::moon_phase, "Fetching Rust Last Issue"},
     .latest_listed = {},
     .news = {&tui::frames::braille_ten, " Fetching Rust news"}},
    {.issues = {&tui::frames::globe, "Fetching Go Issues"},
     .latest = {&tui::frames::moon_phase, "Fetching Go Last Issue"},
     .latest_listed = {},
     .news = {&tui::frames::braille_eight, " Fetching Go news"}},
    {.issues = {&tui::frames::flip, " Fetching Python Issues"},
     .latest = {&tui::frames::moon_phase, "Fetching Python Last Issue"},
     .latest_listed = {&tui::frames::moon_phase, "Fetching Python Last Issue"},
     .news = {&tui::frames::braille_ten, " Fetching Python news"}},
    {.issues = {&tui::frames::clock_face, "Fetching PHP Issues"},
     .latest = {&tui::frames::moon_phase, "Fetching Php Last Issue"},
     .latest_listed = {},
     .news = {&tui::frames::moon_phase, "Fetching Php news"}},
    {.issues = {&tui::frames::flip, " Fetching Cpp Issues"},
     .latest = {&tui::frames::moon_phase, "Fetching Cpp Last Issue"},
     .latest_listed = {},
     .news = {&tui::frames::moon_phase, "Fetching Cpp news"}},
}};

// The lines the work left for standard error, once its spinner is done with the terminal.
void show(const Notices& notices) {
  for (const std::string& notice : notices) print_err(one_line(notice) + "\n");
}

// Runs `work` (given the notices to fill) under the spinner of `style` (when it has one) and finishes
// the spinner once the work has returned; a stop inside the work unwinds past the spinner, which clears
// its line.
template <class Work>
auto under_spinner(const SpinnerStyle& style, const Context& context, Work&& work) {
  std::optional<tui::ProgressSpinner> spinner;
  if (style) spinner.emplace(tui::start_spinner(*style.frames, style.text, context));
  Notices notices;
  auto result = std::forward<Work>(work)(notices);
  if (spinner) spinner->finish();
  show(notices);
  return result;
}

}  // namespace

const NewsletterProgress& progress_of(Lang lang) { return kProgress.at(static_cast<std::size_t>(lang)); }

IssueList issues_with_progress(Lang lang, const Context& context) {
  return under_spinner(progress_of(lang).issues, context,
                       [&](Notices& notices) { return fetch_issues(lang, context, &notices); });
}

Issue latest_issue_with_progress(Lang lang, const Context& context) {
  return under_spinner(progress_of(lang).latest, context,
                       [&](Notices& notices) { return fetch_latest_issue(lang, context, &notices); });
}

Issue latest_issue_for_list(Lang lang, const Context& context) {
  return under_spinner(progress_of(lang).latest_listed, context,
                       [&](Notices& notices) { return fetch_latest_issue(lang, context, &notices); });
}

std::expected<NoveltyList, Error> novelties_with_progress(Lang lang, std::string_view issue_link,
                                                          const Context& context) {
  tui::ProgressSpinner spinner =
      tui::start_spinner(*progress_of(lang).news.frames, progress_of(lang).news.text, context);
  Notices notices;
  auto list = fetch_novelties(lang, issue_link, context, &notices);
  if (list) spinner.finish();
  show(notices);
  return list;
}

}  // namespace pressby
