/*
 * Answers one search from the history store. The language and the history switch are checked
 * before the store is asked for, and the hits are gathered into one text that is printed at the
 * end. Each way out without results gives 1.
 */
#include "cli/search.hpp"

#include <fmt/format.h>

#include "cli/history.hpp"
#include "cli/list.hpp"
#include "core/output.hpp"
#include "core/text.hpp"

namespace pressby {

int search_action(const std::vector<std::string>& words, const std::optional<std::string>& lang_text,
                  const Context& context, HistoryKeeper& history) {
  std::optional<Lang> only;
  if (lang_text) {
    only = parse_lang(*lang_text);
    if (!only) {
      print_out("Lang is not valid\n");
      return 1;
    }
  }
  if (!history.enabled()) {
    print_error_line(kHistoryOff);
    return 1;
  }
  store::History* store = history.store();
  if (store == nullptr) return 1;  // the warning says why

  // The words are joined with blanks into one query: "rust" and "async" become "rust async".
  std::string query;
  for (const auto& word : words) {
    if (!query.empty()) query += ' ';
    query += word;
  }
  auto found = store->search(query, only);
  if (!found) {
    // A query that cannot be read is the user's to correct, so the history is given up only for
    // other failures.
    if (found.error().kind == store::StoreFailure::Kind::BadQuery) {
      print_error_line(found.error().words);
    } else {
      history.give_up(found.error());
    }
    return 1;
  }
  if (found->empty()) {
    print_out(fmt::format("No story in the history matches {}\n", one_line(query)));
    return 1;
  }
  std::string out;
  for (const auto& story : *found) {
    const std::string detail = fmt::format("{}, {}", menu_label(story.newsletter),
                                           one_line(story.issue_title.empty() ? story.issue_link : story.issue_title));
    append_story(out, story.title, story.link, detail, context.color);
  }
  print_out(out);
  return 0;
}

}  // namespace pressby
