// Story extraction against gumbo's own parse of the same page: the extraction (parse, select,
// serialise each item, convert it, keep rules) should cost little beyond the parse itself.

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <string>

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

// Argument: 0 mainlink (JavaScript, Go), 1 post-content (Rust), 2 span (Python), 3 newsletter-stories (PHP, C++).
// Each layout's two runs sit side by side, so both meet the same load on a shared machine.
BENCHMARK(BM_GumboParse)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndExtract)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GumboParse)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndExtract)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GumboParse)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndExtract)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GumboParse)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndExtract)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
