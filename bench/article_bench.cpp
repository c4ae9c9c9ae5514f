// Article mode against gumbo's own parse of the same pages: finding the story and writing it (the
// budget scan, the parse in the arena, the map of the page, the metadata, the reader text and the
// plain text) should cost at most a quarter more than the bare parse.
//
// The pages are real article pages, `*.html.gz` under $PRESSBY_ARTICLES/pages (make bench sets it);
// without them both benchmarks are skipped. Each iteration takes the next page in turn, so a run's
// mean time is the mean over the pages.

#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "article/article.hpp"

namespace {

std::string gunzip(const std::filesystem::path& path) {
  std::string out;
  gzFile file = gzopen(path.string().c_str(), "rb");
  if (file == nullptr) return out;
  char buffer[1 << 16];
  int n = 0;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  gzclose(file);
  return out;
}

const std::vector<std::string>& pages() {
  static const std::vector<std::string> loaded = [] {
    std::vector<std::string> out;
    const char* folder = std::getenv("PRESSBY_ARTICLES");
    if (folder == nullptr || *folder == '\0') return out;
    std::error_code error;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder) / "pages", error)) {
      if (entry.path().string().ends_with(".html.gz")) paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) out.push_back(gunzip(path));
    return out;
  }();
  return loaded;
}

bool skip_without_pages(benchmark::State& state) {
  if (!pages().empty()) return false;
  state.SkipWithError("no article pages: set PRESSBY_ARTICLES to a folder with pages/*.html.gz");
  return true;
}

void BM_ArticlePagesGumboParse(benchmark::State& state) {
  if (skip_without_pages(state)) return;
  const auto& all = pages();
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // as the program parses: errors unrecorded
  std::size_t next = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const std::string& page = all[next++ % all.size()];
    GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    bytes += static_cast<std::int64_t>(page.size());
  }
  state.SetBytesProcessed(bytes);
  state.counters["pages"] = static_cast<double>(all.size());
}

void BM_ArticleExtract(benchmark::State& state) {
  if (skip_without_pages(state)) return;
  const auto& all = pages();
  std::size_t next = 0;
  std::int64_t bytes = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const std::string& page = all[next++ % all.size()];
    auto article = pressby::extract_article(page, "https://example.org/story.html");
    found += article.has_value() ? 1 : 0;
    benchmark::DoNotOptimize(article);
    bytes += static_cast<std::int64_t>(page.size());
  }
  state.SetBytesProcessed(bytes);
  state.counters["pages"] = static_cast<double>(all.size());
  state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

// Whole rounds over the pages, so both see every page equally often.
constexpr int kRounds = 10;
BENCHMARK(BM_ArticlePagesGumboParse)->Iterations(93 * kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArticleExtract)->Iterations(93 * kRounds)->Unit(benchmark::kMillisecond);

}  // namespace
