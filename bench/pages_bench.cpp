// The page store. Opening a stored story (the row read, its text decompressed, the article found and
// its first frame drawn) should cost at most a fifth more than the conversion alone on a page already in
// memory: the store must never be what the reader waits for. Then the store's size per 1,000 story pages
// (the shared article pages as stand-ins, each kept under a thousand addresses' worth of copies), and a
// revisit of `list`: how many requests it makes, and which are conditional.
//
// The pages are `*.html.gz` under FOLDER/pages for every FOLDER of $PRESSBY_ARTICLES (make bench sets it);
// without them the first
// three benchmarks are skipped.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "news/library.hpp"
#include "news/sources.hpp"
#include "reader/frame.hpp"
#include "reader/reader_state.hpp"
#include "reader/story.hpp"
#include "store/pages.hpp"
#if PRESSBY_BENCH_HTTP_SERVER
#include "support/http_server.hpp"
#endif

namespace {

using pressby::store::PageStore;

using pressby::bench::BenchFolder;
using pressby::bench::skip_without_pages;
const auto& pages = pressby::bench::article_pages;

std::string address_of(std::size_t i) { return "https://example.org/story/" + std::to_string(i) + ".html"; }

// The reader's first frame of a story page in article mode, on a 100 x 30 terminal.
std::string first_frame(const std::string& html, const std::string& url) {
  pressby::StoryPage page(html, url);
  std::string text = pressby::story_reader_text(pressby::key_line(true), page, pressby::StoryView::Article, true);
  pressby::ReaderState state(std::move(text), pressby::reader_skin(), pressby::tui::Size{100, 30});
  return state.frame();
}

constexpr int kRounds = 5;

void BM_StoryFirstFrameFromMemory(benchmark::State& state) {
  if (skip_without_pages(state)) return;
  const auto& all = pages();
  std::size_t next = 0;
  for (auto _ : state) {
    const std::size_t i = next++ % all.size();
    benchmark::DoNotOptimize(first_frame(all[i], address_of(i)));
  }
  state.counters["pages"] = static_cast<double>(all.size());
}

void BM_StoryFirstFrameFromStore(benchmark::State& state) {
  if (skip_without_pages(state)) return;
  const auto& all = pages();
  BenchFolder folder("pressby-pages-bench-");
  auto store = PageStore::open(folder.file("pages.sqlite3"), 1ULL << 30);
  if (!store) {
    state.SkipWithError("the page store cannot be opened");
    return;
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string address = address_of(i);
    (void)store->keep({.address = address, .final_url = address, .body = all[i], .fetched = 1});
  }
  std::size_t next = 0;
  for (auto _ : state) {
    const std::size_t i = next++ % all.size();
    auto page = store->find(address_of(i));
    if (!page || !*page) {
      state.SkipWithError("a stored page was not found");
      return;
    }
    benchmark::DoNotOptimize(first_frame((*page)->body, (*page)->final_url));
  }
  state.counters["pages"] = static_cast<double>(all.size());
}

// 1,000 story pages kept (the article pages in turn, each under its own address), then the file's size
// on disk and the bytes the pages take inside it, per 1,000 pages, and as it grows.
void BM_StoreSizePerThousandStoryPages(benchmark::State& state) {
  if (skip_without_pages(state)) return;
  const auto& all = pages();
  for (auto _ : state) {
    BenchFolder folder("pressby-pages-bench-");
    const std::string path = folder.file("pages.sqlite3");
    auto store = PageStore::open(path, 1ULL << 34);
    if (!store) {
      state.SkipWithError("the page store cannot be opened");
      return;
    }
    std::uint64_t text = 0;
    for (std::size_t i = 0; i < 1000; ++i) {
      const std::string address = address_of(i);
      const std::string& body = all[i % all.size()];
      (void)store->keep({.address = address, .final_url = address, .body = body, .fetched = 1});
      text += body.size();
      if (i == 99)
        state.counters["file_MiB_at_100"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    }
    state.counters["text_MiB"] = static_cast<double>(text) / (1 << 20);
    state.counters["stored_MiB"] = static_cast<double>(store->total_bytes().value_or(0)) / (1 << 20);
    std::error_code error;
    const auto wal = std::filesystem::file_size(path + "-wal", error);
    state.counters["file_MiB_at_1000"] =
        static_cast<double>(std::filesystem::file_size(path) + (error ? 0 : wal)) / (1 << 20);
  }
}

#if PRESSBY_BENCH_HTTP_SERVER
// `list` run twice against a loopback archive that sends an ETag: the first run asks for the archive and
// the issue page; the revisit asks only for the archive, conditionally, and is answered 304.
void BM_ListRevisitRequests(benchmark::State& state) {
  using pressby::testing::HttpServer;
  using pressby::testing::RecordedRequest;
  using pressby::testing::Reply;
  HttpServer server;
  server.get("/issues", [](const RecordedRequest& request, Reply& reply) {
    if (request.header("If-None-Match") == "\"archive-1\"") {
      reply.status = 304;
      return;
    }
    reply.set_header("ETag", "\"archive-1\"");
    reply.set_content("<li class=\"my-1\"><a href=\"/issues/7\">Issue #7</a></li>", "text/html; charset=utf-8");
  });
  server.serve("/issues/7", "<span><a href=\"https://example.org/a\">A story</a></span>");
  BenchFolder folder("pressby-pages-bench-");
  pressby::Library library(folder.file("pages.sqlite3"), 1 << 20, false);
  pressby::LibraryInstall installed(library);
  std::size_t requests_after_first = 0;
  for (auto _ : state) {
    (void)pressby::page_text(server.url("/issues"), pressby::PageKind::Archive);
    (void)pressby::page_text(server.url("/issues/7"), pressby::PageKind::Lasting);
    if (requests_after_first == 0) requests_after_first = server.requests().size();
  }
  const auto all = server.requests();
  std::size_t conditional = 0;
  for (const auto& request : all) conditional += request.header("If-None-Match").empty() ? 0 : 1;
  const auto revisits = static_cast<double>(state.iterations() - 1);
  state.counters["first_run_requests"] = static_cast<double>(requests_after_first);
  state.counters["revisit_requests"] =
      revisits > 0 ? static_cast<double>(all.size() - requests_after_first) / revisits : 0;
  state.counters["revisit_conditional"] = revisits > 0 ? static_cast<double>(conditional) / revisits : 0;
}
BENCHMARK(BM_ListRevisitRequests)->Iterations(20)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_StoryFirstFrameFromMemory)->Iterations(93 * kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoryFirstFrameFromStore)->Iterations(93 * kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreSizePerThousandStoryPages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
