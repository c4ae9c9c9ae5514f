/*
 * Connects the commands to the history store and keeps store trouble from stopping them. Every
 * recording or marking method asks store() for the open store, returns quietly when there is none,
 * and hands a failed operation to give_up, which closes the store for the rest of the run. The
 * store's place is worked out and its file opened on the first such call, not at construction.
 */
#include "cli/history.hpp"

#include <chrono>

#include "core/config.hpp"
#include "core/output.hpp"
#include "store/location.hpp"
#include "sys/paths.hpp"
#include "sys/private_files.hpp"

namespace pressby {
namespace {

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Keeps the order and length of `marked`: {true, false} becomes {kReadMark, ""}.
std::vector<std::string> marks_from(const std::vector<bool>& marked) {
  std::vector<std::string> marks;
  marks.reserve(marked.size());
  for (bool on : marked) marks.emplace_back(on ? kReadMark : std::string_view{});
  return marks;
}

}  // namespace

HistoryKeeper::HistoryKeeper(std::optional<std::string> path, bool enabled)
    : path_(std::move(path)), enabled_(enabled) {}

HistoryKeeper HistoryKeeper::from_env(const Env& env, bool enabled) { return HistoryKeeper(env, enabled); }

// A null env_ means the place was read already or the path was given directly. It is cleared
// before the switch is tested, so the work happens at most once, and with history off no path is
// looked up.
void HistoryKeeper::find_place() {
  if (env_ == nullptr) return;
  const Env& env = *env_;
  env_ = nullptr;
  if (!enabled_) return;
  path_ = store::history_path(env, sys::path_style(), home_folder(env));
}

bool HistoryKeeper::enabled() {
  find_place();
  return enabled_;
}

// The returned pointer is into history_ and is dangling once give_up has run, so callers fetch it
// anew for each operation.
store::History* HistoryKeeper::store() {
  if (!enabled()) return nullptr;
  if (history_) return &*history_;
  // Tested after history_, because tried_ is also set when opening succeeds. With no open store it
  // means an earlier failure, which is neither retried nor warned about again.
  if (tried_) return nullptr;
  tried_ = true;
  if (!path_) {
    give_up(store::StoreFailure{store::StoreFailure::Kind::Unavailable, "no home folder is known"});
    return nullptr;
  }
  // The steps build on each other: the folder is made, then checked, then the file is created, and
  // only then opened. The first failure ends the attempt.
  const std::string folder = store::folder_of(*path_, sys::path_style());
  if (auto made = sys::create_private_folders(folder); !made) {
    give_up(store::StoreFailure{store::StoreFailure::Kind::Unavailable, made.error()});
    return nullptr;
  }
  // A folder someone else may write is not used, however it came to be: its files could be theirs.
  if (auto mine = sys::check_private_folder(folder); !mine) {
    give_up(store::StoreFailure{store::StoreFailure::Kind::Unavailable, mine.error()});
    return nullptr;
  }
  if (auto made = sys::create_private_file(*path_); !made) {
    give_up(store::StoreFailure{store::StoreFailure::Kind::Unavailable, made.error()});
    return nullptr;
  }
  auto opened = store::History::open(*path_);
  if (!opened) {
    give_up(opened.error());
    return nullptr;
  }
  history_.emplace(std::move(*opened));
  return &*history_;
}

// Setting tried_ here also covers a store that opened well and failed later; without it the next
// store() call would open it again. enabled_ stays as it was, so a failed store can be told from
// history switched off.
void HistoryKeeper::give_up(const store::StoreFailure& failure) {
  history_.reset();
  tried_ = true;
  const std::string line = store::warning_line(failure, path_.value_or("the history file")) + "\n";
  print_err(line);
}

void HistoryKeeper::record_issues(Lang lang, std::span<const Issue> issues) {
  store::History* history = store();
  if (history == nullptr) return;
  std::vector<store::ListedIssue> listed;
  listed.reserve(issues.size());
  for (const Issue& issue : issues) listed.push_back({.title = issue.title, .link = issue.link});
  if (auto done = history->record_issues(lang, listed, now_seconds()); !done) give_up(done.error());
}

// The stories are copied into the store's own record type, and the whole list goes over in one
// call with one timestamp.
void HistoryKeeper::record_stories(Lang lang, std::string_view issue_link, std::span<const Novelty> stories) {
  store::History* history = store();
  if (history == nullptr) return;
  std::vector<store::ListedStory> listed;
  listed.reserve(stories.size());
  for (const Novelty& story : stories) listed.push_back({.title = story.title, .link = story.link});
  if (auto done = history->record_stories(lang, issue_link, listed, now_seconds()); !done) give_up(done.error());
}

void HistoryKeeper::record_opened(Lang lang, std::string_view issue_link, const Novelty& story, std::string_view view) {
  store::History* history = store();
  if (history == nullptr) return;
  const store::ListedStory listed{.title = story.title, .link = story.link};
  if (auto done = history->record_opened(lang, issue_link, listed, view, now_seconds()); !done) give_up(done.error());
}

// One mark per story in the given order, or an empty vector when there is no store or the query
// fails.
std::vector<std::string> HistoryKeeper::story_marks(std::span<const Novelty> stories) {
  store::History* history = store();
  if (history == nullptr) return {};
  std::vector<store::ListedStory> listed;
  listed.reserve(stories.size());
  for (const Novelty& story : stories) listed.push_back({.title = story.title, .link = story.link});
  auto marked = history->opened_marks(listed);
  if (!marked) {
    give_up(marked.error());
    return {};
  }
  return marks_from(*marked);
}

// Fetches the language's issues with recorded stories once, then looks up each link, so a menu
// costs a single query.
std::vector<std::string> HistoryKeeper::issue_marks(Lang lang, std::span<const Issue> issues) {
  store::History* history = store();
  if (history == nullptr) return {};
  auto listed = history->issues_with_stories(lang);
  if (!listed) {
    give_up(listed.error());
    return {};
  }
  std::vector<bool> marked;
  marked.reserve(issues.size());
  for (const Issue& issue : issues) marked.push_back(listed->contains(issue.link));
  return marks_from(marked);
}

}  // namespace pressby
