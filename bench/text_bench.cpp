// html_to_text on generated article pages of 1 MiB and 10 MiB: throughput, and whether the cost stays linear.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>

#include "html/text.hpp"

namespace {

// A long article with what real story pages carry: a head with style and script, headings, paragraphs with
// many links and character references, lists, tables, comments, inline scripts and non-ASCII text.
std::string make_article(std::size_t target) {
  std::string html;
  html.reserve(target + 4096);
  html +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Weekly &amp; more</title>\n"
      "<style>\nbody { font: 16px/1.5 sans-serif; }\na > span { color: #c00; }\n</style>\n"
      "<script>window.dataLayer = window.dataLayer || []; if (a < b && c > d) { run(); }</script>\n"
      "</head>\n<body>\n<header class=\"site\"><nav><ul>\n"
      "  <li><a href=\"/\">Home</a></li>\n  <li><a href=\"/archive\">Archive</a></li>\n</ul></nav></header>\n";
  std::size_t section = 0;
  while (html.size() < target) {
    const std::string n = std::to_string(section++);
    html += "<article id=\"s" + n + "\">\n<h2 class=\"title\">Section " + n +
            ": caf\u00e9s, na\u00efve r\u00e9sum\u00e9s &amp; \u201csmart quotes\u201d</h2>\n";
    html += "<p>The release notes of version " + n +
            " describe&nbsp;what changed. Read the <a href=\"https://example.com/posts/" + n +
            "?utm_source=weekly&amp;utm_medium=email\" class=\"link\">full announcement</a> or the "
            "<A HREF=\"https://example.com/raw/" +
            n +
            "\">raw log</A>. Prices went from &pound;10 to &euro;12 &mdash; a rise of 20&#37; &#x2014; "
            "and 1 &lt; 2 &gt; 0 still holds.</p>\n";
    html +=
        "<!-- tracking pixel and ad slot, hidden in the text view -->\n"
        "<p>\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3068 \u0440\u0443\u0441\u0441\u043a\u0438\u0439 "
        "\u0442\u0435\u043a\u0441\u0442, \u00a0emoji \U0001F680 and <em>emphasis</em>, <strong>strong</strong> and "
        "<code>code()</code>.</p>\n<ul>\n";
    for (int i = 0; i < 4; ++i) {
      const std::string k = std::to_string(i);
      html += "  <li><a href=\"https://example.org/" + n + "/" + k + "\">Item " + k +
              " of the list</a> &ndash; a short note</li>\n";
    }
    html +=
        "</ul>\n<table class=\"data\">\n  <tr><th>Name</th><th>Value</th></tr>\n"
        "  <tr><td>alpha</td><td>1&nbsp;000</td></tr>\n  <tr><td>beta</td><td>&#8734;</td></tr>\n</table>\n"
        "<script type=\"text/javascript\">\n  (function () { var x = '<p>not text</p>'; })();\n</script>\n"
        "<p>See <a href=\"javascript:void(0)\">the menu</a> or <a name=\"anchor" +
        n + "\">this anchor</a>.<br>Line two<br/>Line three</p>\n</article>\n";
  }
  html += "<footer><p>&copy; 2026 Weekly</p></footer>\n</body>\n</html>\n";
  return html;
}

// PRESSBY_BENCH_SAVE_PAGE=DIR writes each generated page to DIR/article-<N>mib.html, so that whole-process
// tools (pressby-scrape text) can be timed on the very page the converter is measured on.
void save_page(const std::string& page, std::int64_t mib) {
  const char* dir = std::getenv("PRESSBY_BENCH_SAVE_PAGE");
  if (dir == nullptr || *dir == '\0') return;
  std::ofstream(std::string(dir) + "/article-" + std::to_string(mib) + "mib.html", std::ios::binary) << page;
}

void BM_HtmlToText(benchmark::State& state) {
  const std::string page = make_article(static_cast<std::size_t>(state.range(0)) << 20);
  save_page(page, state.range(0));
  for (auto _ : state) {
    std::string text = pressby::html::html_to_text(page);
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.size()));
  state.SetLabel(std::to_string(page.size()) + " bytes");
}
BENCHMARK(BM_HtmlToText)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
