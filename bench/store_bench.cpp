// The history store: recording the stories of a large issue page, marking a large story menu, and
// searching a store of 200,000 stories. Each should cost the reader nothing they notice.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "cli/history.hpp"
#include "store/history.hpp"

namespace {

using pressby::Lang;
using pressby::store::History;
using pressby::store::ListedStory;

constexpr int kIssueStories = 3800;
constexpr int kStoredStories = 200'000;

using pressby::bench::BenchFolder;

// Titles of six to eleven words, and links like a blog's. A third of the words come from 45 common
// programming words (each then in about one title in twenty, "rust" included), the rest from 20,000
// rarer ones, as the words of real titles spread.
struct StoryText {
  std::vector<std::string> titles, links;
};

StoryText story_texts(int count, unsigned seed) {
  static const std::vector<std::string> words = {
      "async",    "rust",     "borrow", "checker", "compiler", "release",  "generics", "tokio",   "memory",
      "safety",   "python",   "typing", "pandas",  "loop",     "event",    "browser",  "engine",  "faster",
      "why",      "how",      "we",     "built",   "a",        "the",      "in",       "with",    "without",
      "database", "postgres", "sqlite", "wasm",    "kernel",   "linux",    "testing",  "fuzzing", "profiling",
      "closures", "traits",   "macros", "modules", "packages", "security", "update",   "guide",   "notes"};
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
  std::uniform_int_distribution<int> rare(0, 19'999);
  std::uniform_int_distribution<int> length(6, 11);
  std::bernoulli_distribution common(1.0 / 3);
  StoryText text;
  for (int n = 0; n < count; ++n) {
    std::string title;
    std::string slug;
    for (int w = length(random); w > 0; --w) {
      const std::string word = common(random) ? words[pick(random)] : "term" + std::to_string(rare(random));
      title += (title.empty() ? "" : " ") + word;
      slug += (slug.empty() ? "" : "-") + word;
    }
    text.titles.push_back(title + " (" + std::to_string(n) + ")");
    text.links.push_back("https://blog" + std::to_string(n % 97) + ".example.org/2026/" + slug + "-" +
                         std::to_string(n));
  }
  return text;
}

std::vector<ListedStory> listed(const StoryText& text) {
  std::vector<ListedStory> stories;
  for (std::size_t i = 0; i < text.titles.size(); ++i) stories.push_back({text.titles[i], text.links[i]});
  return stories;
}

History open_or_die(const std::string& path) {
  auto history = History::open(path);
  if (!history) throw std::runtime_error("cannot open the bench store: " + history.error().words);
  return std::move(*history);
}

// The stories of one large issue page, recorded as a menu or `list` records them: a fresh issue each
// time, so every row is a new one.
void BM_RecordIssueStories(benchmark::State& state) {
  BenchFolder folder("pressby-store-bench-");
  History history = open_or_die(folder.file("history.sqlite3"));
  const StoryText text = story_texts(kIssueStories, 1);
  const auto stories = listed(text);
  int issue = 0;
  for (auto _ : state) {
    const std::string link = "https://this-week-in-rust.org/blog/issue-" + std::to_string(issue++);
    auto done = history.record_stories(Lang::Rust, link, stories, issue);
    if (!done) state.SkipWithError(done.error().words.c_str());
  }
  state.SetItemsProcessed(state.iterations() * kIssueStories);
}
BENCHMARK(BM_RecordIssueStories)->Unit(benchmark::kMillisecond);

// The marks of a 3,800-story menu, through the same keeper the menus use, with 500 stories opened.
void BM_MarkStoryMenu(benchmark::State& state) {
  BenchFolder folder("pressby-store-bench-");
  const std::string path = folder.file("history.sqlite3");
  const StoryText text = story_texts(kIssueStories, 2);
  {
    History history = open_or_die(path);
    (void)history.record_stories(Lang::Rust, "https://r/issue", listed(text), 1);
    for (int n = 0; n < kIssueStories; n += kIssueStories / 500) {
      (void)history.record_opened(Lang::Rust, "https://r/issue", {text.titles[n], text.links[n]}, "terminal", 2);
    }
  }
  std::vector<pressby::Novelty> menu;
  for (std::size_t i = 0; i < text.titles.size(); ++i) menu.push_back({text.titles[i], text.links[i]});
  pressby::HistoryKeeper keeper(path, true);
  for (auto _ : state) {
    auto marks = keeper.story_marks(menu);
    benchmark::DoNotOptimize(marks.data());
  }
  state.SetItemsProcessed(state.iterations() * kIssueStories);
}
BENCHMARK(BM_MarkStoryMenu)->Unit(benchmark::kMillisecond);

// A store of 200,000 stories (4,000 issues of 50), built once for every search case.
const std::string& large_store() {
  static BenchFolder folder("pressby-store-bench-");
  static const std::string path = [] {
    const std::string file = folder.file("history.sqlite3");
    History history = open_or_die(file);
    const StoryText text = story_texts(kStoredStories, 3);
    const auto stories = listed(text);
    constexpr std::size_t kPerIssue = 50;
    for (std::size_t at = 0; at < stories.size(); at += kPerIssue) {
      const Lang lang = pressby::kAllLangs[(at / kPerIssue) % 6];
      const std::span<const ListedStory> issue(stories.data() + at, kPerIssue);
      (void)history.record_stories(lang, "https://news.example/issues/" + std::to_string(at / kPerIssue), issue, 1);
    }
    (void)history.index_new_stories();
    return file;
  }();
  return path;
}

const std::vector<std::string> kQueries = {
    "kernel fuzzing",      // two common words: a few hundred stories
    "postg*",              // a prefix of a common word
    "\"borrow checker\"",  // a phrase
    "term12345",           // a rare word: a few dozen stories
    "rust",                // one common word: some 10,000 stories to rank, the most here
};

void BM_Search200k(benchmark::State& state) {
  History history = open_or_die(large_store());
  const std::string& query = kQueries.at(static_cast<std::size_t>(state.range(0)));
  const bool one_newsletter = state.range(1) != 0;
  state.SetLabel(query + (one_newsletter ? " -l go" : ""));
  for (auto _ : state) {
    auto found = history.search(query, one_newsletter ? std::optional(Lang::Go) : std::nullopt);
    if (!found) state.SkipWithError(found.error().words.c_str());
    benchmark::DoNotOptimize(found->data());
  }
}
BENCHMARK(BM_Search200k)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);

// Long queries whose words match the same stories, the costliest kind: each word is looked up and
// ranked in every story that matches. A repeated word is asked once, and a query may have at most 32
// different words, so these stay within a second.
struct LongQuery {
  std::string label;
  std::string query;
};

const std::vector<LongQuery>& long_queries() {
  static const std::vector<LongQuery> queries = [] {
    std::string repeated, repeated_or, common;
    for (int i = 0; i < 10'000; ++i) repeated += "rust ";
    for (int i = 0; i < 32; ++i) repeated_or += i == 0 ? "rust" : " OR rust";
    for (const char* word : {"async",  "rust",   "borrow",  "checker",  "compiler", "release", "generics", "tokio",
                             "memory", "safety", "python",  "typing",   "pandas",   "loop",    "event",    "browser",
                             "engine", "faster", "why",     "how",      "we",       "built",   "a",        "the",
                             "in",     "with",   "without", "database", "postgres", "sqlite",  "wasm",     "kernel"}) {
      common += std::string(common.empty() ? "" : " ") + word + "*";
    }
    return std::vector<LongQuery>{{"\"rust\" 10,000 times", repeated},
                                  {"\"rust\" 32 times, OR between", repeated_or},
                                  {"32 prefixes of common words", common}};
  }();
  return queries;
}

void BM_SearchLongQuery200k(benchmark::State& state) {
  History history = open_or_die(large_store());
  const LongQuery& query = long_queries().at(static_cast<std::size_t>(state.range(0)));
  state.SetLabel(query.label);
  for (auto _ : state) {
    auto found = history.search(query.query, std::nullopt);
    if (!found) {
      state.SkipWithError(found.error().words.c_str());
      break;
    }
    benchmark::DoNotOptimize(found->data());
  }
}
BENCHMARK(BM_SearchLongQuery200k)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
