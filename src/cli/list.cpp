/*
 * Prints the newest issue's stories for one language and then records them. The language is
 * checked before anything is fetched, and the listing is gathered in one string and written in a
 * single call.
 */
#include "cli/list.hpp"

#include <span>

#include "cli/progress.hpp"
#include "core/failure.hpp"
#include "core/output.hpp"
#include "core/text.hpp"

namespace pressby {

void append_story(std::string& out, std::string_view title, std::string_view link, std::string_view detail,
                  bool color) {
  // The text is reduced to one line before it is painted, so the color codes are added last and
  // don't pass through one_line.
  out += paint(one_line(title), Color::Blue, color);
  out += '\n';
  out += paint("->", Color::BrightGreen, color);
  out += ' ';
  out += one_line(link);
  out += '\n';
  if (!detail.empty()) {
    out += detail;
    out += '\n';
  }
  out += '\n';
}

int list_action(const std::string& language, const Context& context, HistoryKeeper& history) {
  auto lang = parse_lang(language);
  if (!lang) {
    print_out("Lang is not valid\n");
    return 1;
  }
  // The link found here both fetches the stories and identifies the issue they are recorded under.
  Issue issue = latest_issue_for_list(*lang, context);
  NoveltyList list = require_ok(novelties_with_progress(*lang, issue.link, context));
  std::string out;
  for (const auto& novelty : list.novelties) append_story(out, novelty.title, novelty.link, {}, context.color);
  print_out(out);
  // After the listing: a store that keeps pressby waiting never holds the output back.
  history.record_issues(*lang, std::span(&issue, 1));
  history.record_stories(*lang, issue.link, list.novelties);
  return 0;
}

}  // namespace pressby
