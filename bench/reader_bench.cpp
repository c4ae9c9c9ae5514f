// The reader on a 10 MiB converted page: formatting it for a 120-column view, and redrawing one
// scrolled frame once it is formatted (the user must never wait on j, k, J or K).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "reader/markdown.hpp"
#include "reader/reader_state.hpp"

namespace {

// Text shaped like a converted story page: whole paragraphs on one line, CR LF breaks, blank lines
// between paragraphs, link addresses in parentheses, identifiers, and now and then a heading, a
// list line or some emphasis.
const std::string& converted_page() {
  static const std::string page = [] {
    constexpr std::size_t kSize = 10u << 20;
    std::vector<std::string> words;
    std::istringstream vocabulary(
        "the reader terminal scrolls smoothly over a long page with __init__ snake_case a*b*c près 日本語 links "
        "(https://example.com/articles/2026/reading)");
    for (std::string word; vocabulary >> word;) words.push_back(word);
    std::string text;
    text.reserve(kSize + 4096);
    std::uint32_t state = 12345;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    while (text.size() < kSize) {
      std::uint32_t kind = next() % 10;
      if (kind == 0) text += "## A section heading\r\n\r\n";
      std::size_t length = 200 + next() % 900;
      std::size_t start = text.size();
      if (kind == 1) text += "- ";
      if (kind == 2) text += "A **bold** claim with `code` in it. ";
      while (text.size() - start < length) {
        text += words[next() % words.size()];
        text += ' ';
      }
      text += kind == 1 ? "\r\n" : "\r\n\r\n";
    }
    return text;
  }();
  return page;
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ReaderFormatTenMiBPage(benchmark::State& state) {
  const std::string& page = converted_page();
  const auto skin = pressby::reader_skin();
  // The process peak once the page exists, before any formatting (benchmark runs repeat this function).
  static const double rss_before = peak_rss_mib();
  std::size_t lines = 0, bytes = 0;
  for (auto _ : state) {
    auto formatted = pressby::format_markdown(page, skin, 119);  // a 120-column area less the scrollbar
    lines = formatted.size();
    bytes = formatted.memory_bytes();
    benchmark::DoNotOptimize(formatted);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.counters["page_MiB"] = static_cast<double>(page.size()) / (1 << 20);
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["kept_MiB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  // What formatting added to the peak; meaningful when this benchmark runs first in the process.
  state.counters["format_peak_MiB"] = peak_rss_mib() - rss_before;
}
BENCHMARK(BM_ReaderFormatTenMiBPage)->Unit(benchmark::kMillisecond);

void BM_ReaderRedrawScrolledFrame(benchmark::State& state) {
  pressby::ReaderState reader(pressby::reader_text(pressby::key_line(true), converted_page()), pressby::reader_skin(),
                              {200, 50});
  reader.scroll(100000);  // formats once, then sits in the middle of the page
  const pressby::tui::Key down{pressby::tui::KeyCode::Char, "j"};
  const pressby::tui::Key up{pressby::tui::KeyCode::Char, "k"};
  bool forward = true;
  std::size_t frame_bytes = 0;
  for (auto _ : state) {
    reader.on_key(forward ? down : up);
    forward = !forward;
    std::string frame = reader.frame();
    frame_bytes = frame.size();
    benchmark::DoNotOptimize(frame);
  }
  state.counters["frame_bytes"] = static_cast<double>(frame_bytes);
}
BENCHMARK(BM_ReaderRedrawScrolledFrame)->Unit(benchmark::kMicrosecond);

// Texts built to make a formatter that rescans go quadratic: 100,000 emphasis openers that never
// close ("*a " repeated, 300 KB), and a table whose one 150,000-column cell sets the width of
// 30,000 short rows (about 270 KB).
const std::string& unclosed_openers() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; i < 100000; ++i) t += "*a ";
    return t;
  }();
  return text;
}

const std::string& wide_table() {
  static const std::string text = [] {
    std::string t = "|" + std::string(150000, 'x') + "|\n|-|\n";
    for (int i = 0; i < 30000; ++i) t += "|a|\n";
    return t;
  }();
  return text;
}

void format_worst_case(benchmark::State& state, const std::string& text) {
  const auto skin = pressby::reader_skin();
  std::size_t lines = 0;
  for (auto _ : state) {
    auto formatted = pressby::format_markdown(text, skin, 119);
    lines = formatted.size();
    benchmark::DoNotOptimize(formatted);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["text_KiB"] = static_cast<double>(text.size()) / 1024;
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_ReaderFormatUnclosedOpeners(benchmark::State& state) { format_worst_case(state, unclosed_openers()); }
BENCHMARK(BM_ReaderFormatUnclosedOpeners)->Unit(benchmark::kMillisecond);

void BM_ReaderFormatWideTable(benchmark::State& state) { format_worst_case(state, wide_table()); }
BENCHMARK(BM_ReaderFormatWideTable)->Unit(benchmark::kMillisecond);

// A fenced block of one 119-column line above 5.2 million short lines (a 10.4 MB page): the reader
// shows it on a 200x50 terminal, then the terminal narrows to 100 columns and it formats again.
// Blanks that pad each short line to the block's width must not be stored, nor the old lines held
// while the new ones are formatted: peak_rss_MiB is the process peak (run this benchmark alone,
// --benchmark_filter=CodeBlock, for a figure of its own), kept_MiB the bytes the formatted text holds.
const std::string& wide_code_block_page() {
  static const std::string text = [] {
    constexpr std::size_t kShortLines = 5'200'000;
    std::string t;
    t.reserve(kShortLines * 2 + 256);
    t += "```\n";
    t += std::string(119, 'w');
    t += '\n';
    for (std::size_t i = 0; i < kShortLines; ++i) t += "a\n";
    t += "```\n";
    return t;
  }();
  return text;
}

void BM_ReaderCodeBlockPageShowAndResize(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto ms_since = [](Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  const std::string& page = wide_code_block_page();
  const auto skin = pressby::reader_skin();
  std::size_t bytes = 0;
  std::size_t frame_bytes = 0;
  double show_ms = 0, resize_ms = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    pressby::ReaderState reader(std::string_view(page), skin, {200, 50});
    frame_bytes = reader.frame().size();
    show_ms = ms_since(start);
    bytes = reader.lines().memory_bytes();
    start = Clock::now();
    reader.on_resize({100, 50});
    frame_bytes += reader.frame().size();
    resize_ms = ms_since(start);
    benchmark::DoNotOptimize(frame_bytes);
  }
  state.counters["page_MiB"] = static_cast<double>(page.size()) / (1 << 20);
  state.counters["kept_MiB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  // Wall-clock time to the first frame, and to the frame after the resize.
  state.counters["show_ms"] = show_ms;
  state.counters["resize_ms"] = resize_ms;
}
BENCHMARK(BM_ReaderCodeBlockPageShowAndResize)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
