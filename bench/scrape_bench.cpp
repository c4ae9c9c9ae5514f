// Story extraction against gumbo's own parse of the same page: the extraction (parse, select,
// serialise each item, convert it, keep rules) should cost little beyond the parse itself.

#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>

#include "core/failure.hpp"
#include "html/parse_arena.hpp"
#include "news/novelties.hpp"

namespace {

using pressby::Lang;

constexpr int kStories = 2000;

// The story markup of one newsletter layout around a story's link and title.
std::string story(Lang lang, int n) {
  std::string id = std::to_string(n);
  std::string link = "https://blog.example.org/2026/12/" + id + "/a-story-about-systems-programming-" + id + "/";
  std::string title = "Story " + id + ": what we learnt shipping <em>fast</em> &amp; safe code";
  std::string blurb = "<p>A paragraph of commentary about story " + id + ", with <a href=\"https://example.org/aside/" +
                      id + "\">an aside</a> and some more words to read &mdash; caf\u00e9 included.</p>\n";
  switch (lang) {
    case Lang::Javascript:
    case Lang::Go:
      return "<table class=\"el-item\"><tr><td><p class=\"desc\"><span class=\"mainlink\"><a href=\"" + link + "\">" +
             title + "</a></span> " + blurb + "</td></tr></table>\n";
    case Lang::Rust:
      return "<li><a href=\"" + link + "\">" + title + "</a>, by an author " + id + "</li>\n";
    case Lang::Python:
      return "<p><span><a href=\"" + link + "\" target=\"_blank\">" + title + "</a></span></p>" + blurb;
    case Lang::Php:
    case Lang::Cpp:
      return "<div class=\"story\"><a class=\"title\" href=\"" + link + "\">" + title + "</a>" + blurb + "</div>\n";
  }
  return "";
}

std::string issue_page(Lang lang) {
  std::string page = "<!doctype html><html><head><title>Issue</title><style>p{margin:0}</style></head><body>\n";
  bool listed = lang == Lang::Rust;
  bool boxed = lang == Lang::Php || lang == Lang::Cpp;
  if (listed) page += "<div class=\"post-content\"><h2>Updates</h2><ul>\n";
  if (boxed) page += "<div class=\"newsletter-stories\">\n";
  for (int n = 0; n < kStories; ++n) page += story(lang, n);
  if (listed) page += "</ul></div>\n";
  if (boxed) page += "</div>\n";
  return page + "</body></html>\n";
}

const std::string& page_of(Lang lang) {
  static const std::string pages[] = {issue_page(Lang::Javascript), issue_page(Lang::Rust), issue_page(Lang::Go),
                                      issue_page(Lang::Python),     issue_page(Lang::Php),  issue_page(Lang::Cpp)};
  return pages[static_cast<int>(lang)];
}

// The four story layouts: ".mainlink a", ".post-content li a", "span a", ".newsletter-stories .title".
constexpr Lang kLayouts[] = {Lang::Go, Lang::Rust, Lang::Python, Lang::Cpp};

void BM_GumboParse(benchmark::State& state) {
  const std::string& page = page_of(kLayouts[state.range(0)]);
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // as the program parses: errors unrecorded
  for (auto _ : state) {
    GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void BM_ParseAndExtract(benchmark::State& state) {
  Lang lang = kLayouts[state.range(0)];
  const std::string& page = page_of(lang);
  std::size_t stories = 0;
  for (auto _ : state) {
    auto list = pressby::parse_novelties(lang, page);
    stories = list.novelties.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["stories"] = static_cast<double>(stories);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

// gumbo's parse of the same page with the program's arena: a bump allocator, dropped in one piece.
void BM_GumboParseInArena(benchmark::State& state) {
  const std::string& page = page_of(kLayouts[state.range(0)]);
  for (auto _ : state) {
    pressby::html::ParseArena arena;
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    options.allocator = &pressby::html::ParseArena::allocate_for;
    options.deallocator = &pressby::html::ParseArena::deallocate_for;
    options.userdata = &arena;
    GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
    benchmark::DoNotOptimize(output);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

// Argument: 0 mainlink (JavaScript, Go), 1 post-content (Rust), 2 span (Python), 3 newsletter-stories (PHP, C++).
// Each layout's runs sit side by side, so they meet the same load on a shared machine.
BENCHMARK(BM_GumboParse)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GumboParseInArena)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndExtract)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GumboParse)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GumboParseInArena)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndExtract)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GumboParse)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GumboParseInArena)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndExtract)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GumboParse)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GumboParseInArena)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndExtract)->Arg(3)->Unit(benchmark::kMillisecond);

// Hostile issue pages: the worst cases known for the parser and for the new-link rule. A page the
// parser would take too long or too much memory for is refused as too complex to read; the label
// says which way each run ended.
std::string repeated(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// 4,700 stories whose links are 2,000 random bytes: every link is new and shares no 8-byte piece.
// `short_links` more stories follow with the links "{0}", "{1}", …: shorter than a piece, and new;
// `short_link_after_each` puts one after every long link instead.
std::string random_links_page(Lang lang, int short_links = 0, bool short_link_after_each = false) {
  auto short_story = [](int n) {
    return "<p><span><a href=\"{" + std::to_string(n) + "}\">A story about fast and safe code</a></span></p>\n";
  };
  std::mt19937 random(11);
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./~";
  std::string page = "<html><body>\n";
  for (int n = 0; n < 4700; ++n) {
    std::string link = "https://";
    while (link.size() < 2000) link += alphabet[random() % alphabet.size()];
    std::string anchor = "<a href=\"" + link + "\">A story about fast and safe code</a>";
    page += lang == Lang::Python ? "<p><span>" + anchor + "</span></p>\n"
                                 : "<div><span class=\"mainlink\">" + anchor + "</span></div>\n";
    if (short_link_after_each) page += short_story(n);
  }
  for (int n = 0; n < short_links; ++n) page += short_story(n);
  return page + "</body></html>\n";
}

struct HostilePage {
  Lang lang;
  std::string page;
};

const HostilePage& hostile_page(int which) {
  static const HostilePage pages[] = {
      // <p>, 1,000 formatting elements with distinct attributes, then 10,000 paragraphs (50 KB).
      {Lang::Go,
       [] {
         std::string page = "<p>";
         for (int i = 0; i < 1000; ++i) page += "<b id=" + std::to_string(i) + ">";
         return page + "x" + repeated("<p>x", 10'000);
       }()},
      {Lang::Go, repeated("<div>", 100'000)},
      {Lang::Python, "<html><body>" + repeated("<span>", 60'000) + "<a href=/story>A story worth reading</a>"},
      {Lang::Python, random_links_page(Lang::Python)},
      {Lang::Go, random_links_page(Lang::Go)},
  };
  return pages[which];
}

void BM_HostileIssuePage(benchmark::State& state) {
  const HostilePage& hostile = hostile_page(static_cast<int>(state.range(0)));
  std::string outcome;
  for (auto _ : state) {
    try {
      auto list = pressby::parse_novelties(hostile.lang, hostile.page);
      outcome = std::to_string(list.novelties.size()) + " stories";
      benchmark::DoNotOptimize(list);
    } catch (const pressby::FatalError&) {
      outcome = "refused as too complex";
    }
  }
  state.SetLabel(std::to_string(hostile.page.size()) + " bytes, " + outcome);
}

// The resident memory of this process now, in KiB.
long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The new-link rule on the random links followed by 100 short ones (argument 0), or with a short one
// after each (argument 1: the windows of the kept links are sorted a link at a time and merged). The extraction runs in
// a forked child, so its peak resident size is its own: the counter is that peak less what the child shared with this
// process when it started (the page itself and whatever earlier benchmarks left). The iteration time is the wall time
// from the fork to the child's end.
void BM_NewLinkRuleWithShortLinks(benchmark::State& state) {
  static const std::string pages[] = {random_links_page(Lang::Python, 100), random_links_page(Lang::Python, 0, true)};
  const std::string& page = pages[state.range(0)];
  const std::size_t stories = state.range(0) == 0 ? 4800 : 9400;
  double peak_mib = 0, cpu_seconds = 0;
  for (auto _ : state) {
    long before = resident_kib();
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
      auto list = pressby::parse_novelties(Lang::Python, page);
      _exit(list.novelties.size() == stories ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the extraction did not list every story");
    peak_mib = static_cast<double>(usage.ru_maxrss - before) / 1024.0;
    cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  state.counters["peak_growth_MiB"] = peak_mib;
  state.counters["child_cpu_s"] = cpu_seconds;  // the time on a busy machine, where the wall clock says little
  state.SetLabel(std::to_string(page.size()) + " bytes");
}
BENCHMARK(BM_NewLinkRuleWithShortLinks)
    ->DenseRange(0, 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Argument: 0 formatting-element bomb, 1 100,000 nested div, 2 60,000 nested span on a Python issue,
// 3 a 9.8 MB Python issue of 4,700 random 2,000-byte links (the new-link rule), 4 the same links as a Go issue.
BENCHMARK(BM_HostileIssuePage)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
