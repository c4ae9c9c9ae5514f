#include "cli/sync.hpp"

#include <fmt/format.h>

#include "cli/history.hpp"
#include "core/failure.hpp"
#include "core/output.hpp"
#include "core/text.hpp"
#include "net/fetch.hpp"
#include "net/pacer.hpp"
#include "news/issues.hpp"
#include "news/novelties.hpp"
#include "news/sources.hpp"

namespace pressby {
namespace {

// A page that no longer reads stops only the newsletter it belongs to: sync goes on with the next one,
// so the scrape's stop becomes that newsletter's reason here, the one place outside run() that turns a
// stop into a value.
template <class Parse>
auto parsed(Parse&& parse) -> std::expected<decltype(parse()), Error> {
  try {
    return std::forward<Parse>(parse)();
  } catch (const FatalError& stop) {
    return std::unexpected(Error{stop.message()});
  }
}

bool is_bot_check(long status) { return status == 403 || status == 429 || status == 503; }

// One request under the pacer; the page's text or why there is none.
std::expected<std::string, Error> download(Pacer& pacer, const std::string& url) {
  pacer.wait_turn(url);
  auto answer = http_get(url);
  pacer.request_ended(url);
  if (!answer) {
    if (is_bot_check(answer.error().status)) {
      return std::unexpected(
          Error{fmt::format("the site refused an automated request (status {}) at {}", answer.error().status, url)});
    }
    return std::unexpected(answer.error());
  }
  if (!answer->body) return std::unexpected(answer->body.error());
  return std::move(*answer->body);
}

class Progress {
 public:
  explicit Progress(bool on) : on_(on) {}
  // Also met while a lost write unwinds, so the line is cleared without a check of its own.
  ~Progress() {
    if (shown_) (void)write_out(kClear);
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void show(Lang lang, std::size_t done, std::size_t total) {
    if (!on_) return;
    print_out(fmt::format("\r\x1b[Ksync {} {}/{}", store::newsletter_key(lang), done, total));
    shown_ = true;
  }
  void clear() {
    if (shown_) print_out(kClear);
    shown_ = false;
  }

 private:
  static constexpr std::string_view kClear = "\r\x1b[K";
  bool on_;
  bool shown_ = false;
};

enum class Outcome { Synced, Stopped, StoreFailed };

Outcome sync_newsletter(Lang lang, std::size_t wanted, HistoryKeeper& history, Pacer& pacer, Progress& progress,
                        const Context& context) {
  const std::string_view name = store::newsletter_key(lang);
  auto stop = [&](const Error& why) {
    progress.clear();
    print_err(fmt::format("sync {} stopped: {}\n", name, one_line(why.description)));
    return Outcome::Stopped;
  };
  const std::string origin = context.settings.origin(lang);
  const std::string address = archive_address(source_of(lang), origin);
  auto archive = download(pacer, address);
  if (!archive) return stop(archive.error());
  auto list = parsed([&] { return parse_issues(lang, *archive, origin); });
  if (!list) return stop(list.error());
  if (list->issues.empty()) return stop(Error{fmt::format("no issue found at {}", address)});
  std::vector<Issue>& issues = list->issues;
  if (issues.size() > wanted) issues.resize(wanted);

  store::History* store = history.store();
  if (store == nullptr) return Outcome::StoreFailed;
  std::vector<store::ListedIssue> listed;
  for (const Issue& issue : issues) listed.push_back({.title = issue.title, .link = issue.link});
  auto now = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  if (auto done = store->record_issues(lang, listed, now()); !done) {
    history.give_up(done.error());
    return Outcome::StoreFailed;
  }
  auto stored = store->issues_with_stories(lang);
  if (!stored) {
    history.give_up(stored.error());
    return Outcome::StoreFailed;
  }

  std::size_t added = 0;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    progress.show(lang, i + 1, issues.size());
    const Issue& issue = issues[i];
    if (stored->contains(issue.link)) continue;
    auto page = download(pacer, issue.link);
    if (!page) return stop(page.error());
    auto stories = parsed([&] { return parse_novelties(lang, *page); });
    if (!stories) return stop(stories.error());
    // As for the archive: a page without a story is no empty issue, and the issue stays to be stored.
    if (stories->novelties.empty()) return stop(Error{fmt::format("no story found at {}", issue.link)});
    std::vector<store::ListedStory> found;
    found.reserve(stories->novelties.size());
    for (const Novelty& story : stories->novelties) found.push_back({.title = story.title, .link = story.link});
    if (auto done = store->record_stories(lang, issue.link, found, now()); !done) {
      progress.clear();
      history.give_up(done.error());
      return Outcome::StoreFailed;
    }
    ++added;
  }
  progress.clear();
  print_out(fmt::format("sync {}: {} new issues stored, {} stored before\n", name, added, issues.size() - added));
  return Outcome::Synced;
}

}  // namespace

int sync_action(const std::optional<std::string>& lang_text, int issues, const Context& context,
                HistoryKeeper& history) {
  std::vector<Lang> langs(kAllLangs.begin(), kAllLangs.end());
  if (lang_text) {
    auto lang = parse_lang(*lang_text);
    if (!lang) {
      print_out("Lang is not valid\n");
      return 1;
    }
    langs = {*lang};
  }
  if (!history.enabled()) {
    print_error_line(kHistoryOff);
    return 1;
  }
  if (history.store() == nullptr) return 1;  // the warning says why

  Pacer pacer(context.settings.sync_pause);
  Progress progress(context.stdout_is_tty);
  bool all_synced = true;
  for (Lang lang : langs) {
    const Outcome outcome = sync_newsletter(lang, static_cast<std::size_t>(issues), history, pacer, progress, context);
    if (outcome == Outcome::StoreFailed) return 1;
    all_synced = all_synced && outcome == Outcome::Synced;
  }
  // What sync stored is made searchable now, so the first search after it has nothing to catch up.
  if (store::History* store = history.store()) {
    if (auto indexed = store->index_new_stories(); !indexed) {
      history.give_up(indexed.error());
      return 1;
    }
  }
  return all_synced ? 0 : 1;
}

}  // namespace pressby
