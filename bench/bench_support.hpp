#pragma once
// What several benchmarks share: the real article pages they read, and a temporary folder of their own.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pressby::bench {

// `*.html.gz` under FOLDER/pages for every FOLDER of the colon-separated list $PRESSBY_ARTICLES (make
// bench sets it), in name order; none when it is unset.
const std::vector<std::filesystem::path>& article_page_paths();
// Those pages, unpacked, read once.
const std::vector<std::string>& article_pages();
// True, with the benchmark marked as skipped, when there are no pages.
bool skip_without_pages(benchmark::State& state);

// A folder of its own under the system's temporary folder, removed at the end.
class BenchFolder {
 public:
  explicit BenchFolder(const std::string& prefix);
  ~BenchFolder();
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace pressby::bench
