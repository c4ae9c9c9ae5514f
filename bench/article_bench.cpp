// Article mode against gumbo's own parse of the same pages: finding the story and writing it (the
// budget scan, the parse in the arena, the map of the page, the metadata, the reader text and the
// plain text) should cost at most a quarter more than the bare parse.
//
// The pages are real article pages, `*.html.gz` under FOLDER/pages for every FOLDER of the
// colon-separated list $PRESSBY_ARTICLES (make bench sets it); without them both benchmarks are
// skipped. Each iteration takes the next page in turn, and a run is whole rounds over the pages, so a
// run's mean time is the mean over the pages.

#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "article/article.hpp"
#include "bench_support.hpp"

namespace {

using pressby::bench::skip_without_pages;
const auto& pages = pressby::bench::article_pages;
const auto& page_paths = pressby::bench::article_page_paths;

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

// Hostile shapes, each a page of about the same size, extracted beside gumbo's parse of it: the
// extractor's time stays a small multiple of the parse on every one (nothing in it grows faster than
// the page), and its output stays a small multiple of the page (the "output" counter, in page sizes).
struct HostileShape {
  const char* name;
  std::string (*page)();
};

std::string article_around(std::string_view body, std::string_view head = "") {
  std::string page = "<html><head><title>A title</title>";
  page += head;
  page += "</head><body><article><h1>A title</h1>";
  for (int i = 0; i < 20; ++i) page += "<p>Some prose of the story, a sentence a reader came to read.</p>";
  page += body;
  page += "</article></body></html>";
  return page;
}

constexpr int kHostileCount = 100'000;

const HostileShape kHostileShapes[] = {
    {"blank lines opening a pre",
     [] { return article_around("<pre>" + std::string(kHostileCount * 4, '\n') + "x</pre>"); }},
    {"one wide row above rows of one cell",
     [] {
       std::string table = "<table><tr>";
       for (int i = 0; i < kHostileCount / 4; ++i) table += "<td>c</td>";
       table += "</tr>";
       for (int i = 0; i < kHostileCount / 4; ++i) table += "<tr><td>r</td></tr>";
       return article_around(table + "</table>");
     }},
    {"relative links under a long base",
     [] {
       std::string links = "<p>";
       for (int i = 0; i < kHostileCount / 4; ++i) links += "Words around <a href='p" + std::to_string(i) + "'>x</a>. ";
       return article_around(links + "</p>", "<base href='https://m.example/" + std::string(100'000, 'd') + "/'>");
     }},
    {"deeply nested tables",
     [] {
       std::string tables;
       for (int i = 0; i < 2000; ++i) tables += "<table><tr><td>cell " + std::to_string(i) + "</td><td>";
       for (int i = 0; i < 2000; ++i) tables += "</td></tr></table>";
       return article_around(tables);
     }},
    {"thousands of pre blocks",
     [] {
       std::string pres;
       for (int i = 0; i < kHostileCount / 4; ++i) pres += "<pre>\n\nline\n</pre>";
       return article_around(pres);
     }},
    {"one huge line of code",
     [] { return article_around("<pre><code>" + std::string(kHostileCount * 4, 'x') + "</code></pre>"); }},
    {"100,000 links",
     [] {
       std::string links = "<p>";
       for (int i = 0; i < kHostileCount; ++i) links += "w <a href='/l/" + std::to_string(i) + "'>x</a> ";
       return article_around(links + "</p>");
     }},
};

const std::string& hostile_page(std::size_t shape) {
  static std::vector<std::string> made(std::size(kHostileShapes));
  if (made[shape].empty()) made[shape] = kHostileShapes[shape].page();
  return made[shape];
}

void BM_HostileParse(benchmark::State& state) {
  const auto shape = static_cast<std::size_t>(state.range(0));
  const std::string& page = hostile_page(shape);
  state.SetLabel(kHostileShapes[shape].name);
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  for (auto _ : state) {
    GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.size()));
}

void BM_HostileExtract(benchmark::State& state) {
  const auto shape = static_cast<std::size_t>(state.range(0));
  const std::string& page = hostile_page(shape);
  state.SetLabel(kHostileShapes[shape].name);
  std::size_t output = 0;
  for (auto _ : state) {
    auto article = pressby::extract_article(page, "https://example.org/story.html");
    output = article ? article->reader_text.size() + article->body_text.size() : 0;
    benchmark::DoNotOptimize(article);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.size()));
  state.counters["output"] = static_cast<double>(output) / static_cast<double>(page.size());
}

BENCHMARK(BM_HostileParse)->DenseRange(0, std::size(kHostileShapes) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileExtract)->DenseRange(0, std::size(kHostileShapes) - 1)->Unit(benchmark::kMillisecond);

// Whole rounds over the pages, so both see every page equally often.
constexpr int kRounds = 3;
const bool registered = [] {
  const auto iterations =
      static_cast<benchmark::IterationCount>(std::max<std::size_t>(page_paths().size(), 1) * kRounds);
  benchmark::RegisterBenchmark("BM_ArticlePagesGumboParse", BM_ArticlePagesGumboParse)
      ->Iterations(iterations)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ArticleExtract", BM_ArticleExtract)
      ->Iterations(iterations)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
