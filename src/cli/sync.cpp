#include "cli/sync.hpp"

#include <fmt/format.h>
#include <unordered_set>

#include "cli/history.hpp"
#include "core/failure.hpp"
#include "core/output.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "net/fetch.hpp"
#include "net/paced_downloads.hpp"
#include "net/pacer.hpp"
#include "news/issues.hpp"
#include "news/library.hpp"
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

// One page through the page library: paced only when it makes a request (an issue page already stored
// makes none); its text or why there is none.
std::expected<std::string, Error> download(Pacer& pacer, const std::string& url, PageKind kind) {
  Library& library = page_library();
  const bool asks = kind == PageKind::Archive || !library.has(url);
  if (asks) pacer.wait_turn(url);
  auto answer = library.get(url, kind);
  if (asks) pacer.request_ended(url);
  if (!answer) {
    const Error& error = answer.error().error;
    if (is_bot_check(error.status)) {
      return std::unexpected(
          Error{fmt::format("the site refused an automated request (status {}) at {}", error.status, url)});
    }
    return std::unexpected(error);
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
  void show_pages(Lang lang, std::size_t issues, std::size_t done, std::size_t total) {
    if (!on_) return;
    print_out(fmt::format("\r\x1b[Ksync {} {}/{} \u00b7 pages {}/{}", store::newsletter_key(lang), issues, issues, done,
                          total));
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

// Keeps the story pages of the issues' stories that are not stored yet, a few sites at once; a page
// that fails is named at the end and stops nothing.
void keep_story_pages(Lang lang, std::size_t issues, const std::vector<std::string>& links, Progress& progress,
                      const Context& context) {
  Library& library = page_library();
  std::vector<std::string> missing;
  std::unordered_set<std::string_view> seen;
  for (const std::string& link : links) {
    if (!seen.insert(link).second || library.has(link)) continue;
    // Only http and https pages are downloaded at all; another scheme is no page to keep.
    const std::string scheme = scheme_of(link);
    if (scheme == "http" || scheme == "https") missing.push_back(link);
  }
  if (missing.empty() || library.offline() || library.store() == nullptr) return;
  std::vector<std::string> failed;
  std::size_t done = 0;
  progress.show_pages(lang, issues, done, missing.size());
  const PacedDownloads how{.gap = context.settings.sync_pause, .in_flight = kMostInFlight, .get = {}};
  download_paced(missing, how, [&](const std::string& url, std::expected<Response, Error> answer) {
    if (answer && answer->status == 200 && answer->body) {
      library.keep(url, *answer);
    } else {
      failed.push_back(url);
    }
    progress.show_pages(lang, issues, ++done, missing.size());
  });
  if (failed.empty()) return;
  progress.clear();
  std::string names;
  for (const std::string& url : failed) names += (names.empty() ? "" : ", ") + one_line(url);
  print_err(fmt::format("sync {}: {} of {} story pages not stored: {}\n", store::newsletter_key(lang), failed.size(),
                        missing.size(), names));
}

Outcome sync_newsletter(Lang lang, std::size_t wanted, bool pages, HistoryKeeper& history, Pacer& pacer,
                        Progress& progress, const Context& context) {
  const std::string_view name = store::newsletter_key(lang);
  auto stop = [&](const Error& why) {
    progress.clear();
    print_err(fmt::format("sync {} stopped: {}\n", name, one_line(why.description)));
    return Outcome::Stopped;
  };
  const std::string origin = context.settings.origin(lang);
  const std::string address = archive_address(source_of(lang), origin);
  auto archive = download(pacer, address, PageKind::Archive);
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
  std::vector<std::string> story_links;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    progress.show(lang, i + 1, issues.size());
    const Issue& issue = issues[i];
    if (stored->contains(issue.link)) {
      if (!pages) continue;
      auto links = store->story_links(lang, issue.link);
      if (!links) {
        progress.clear();
        history.give_up(links.error());
        return Outcome::StoreFailed;
      }
      story_links.insert(story_links.end(), links->begin(), links->end());
      continue;
    }
    auto page = download(pacer, issue.link, PageKind::Lasting);
    if (!page) return stop(page.error());
    auto stories = parsed([&] { return parse_novelties(lang, *page); });
    if (!stories) return stop(stories.error());
    // As for the archive: a page without a story is no empty issue, and the issue stays to be stored.
    if (stories->novelties.empty()) {
      page_library().forget(issue.link);
      return stop(Error{fmt::format("no story found at {}", issue.link)});
    }
    std::vector<store::ListedStory> found;
    found.reserve(stories->novelties.size());
    for (const Novelty& story : stories->novelties) {
      found.push_back({.title = story.title, .link = story.link});
      story_links.push_back(story.link);
    }
    if (auto done = store->record_stories(lang, issue.link, found, now()); !done) {
      progress.clear();
      history.give_up(done.error());
      return Outcome::StoreFailed;
    }
    ++added;
  }
  if (pages) keep_story_pages(lang, issues.size(), story_links, progress, context);
  progress.clear();
  print_out(fmt::format("sync {}: {} new issues stored, {} stored before\n", name, added, issues.size() - added));
  return Outcome::Synced;
}

}  // namespace

int sync_action(const std::optional<std::string>& lang_text, const SyncChoice& choice, const Context& context,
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
    const Outcome outcome =
        sync_newsletter(lang, static_cast<std::size_t>(choice.issues), choice.pages, history, pacer, progress, context);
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
