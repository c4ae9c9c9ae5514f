/*
 * Turns the environment's folder list into sorted paths, then into unpacked pages, each step
 * cached in a function-local static. The first call does the work, so later changes to the
 * variable or the folders go unnoticed. The skip check loads the pages too, which keeps that cost
 * ahead of the timed loop when a benchmark calls it first.
 */
#include "bench_support.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string_view>
#include <system_error>

namespace pressby::bench {
namespace {

// An unopenable file gives an empty string, which still takes its place among the pages, so
// indexes match the paths.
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

}  // namespace

const std::vector<std::filesystem::path>& article_page_paths() {
  static const std::vector<std::filesystem::path> found = [] {
    std::vector<std::filesystem::path> paths;
    const char* list = std::getenv("PRESSBY_ARTICLES");
    if (list == nullptr) return paths;
    std::string_view rest = list;
    while (!rest.empty()) {
      // "a::b" gives "a", "" and "b"; the empty one is skipped, or it would mean "pages" under the
      // working directory.
      const std::size_t colon = rest.find(':');
      const std::string_view folder = rest.substr(0, colon);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      if (folder.empty()) continue;
      // With an error code, a folder that cannot be opened yields no entries instead of throwing.
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder) / "pages", error)) {
        if (entry.path().string().ends_with(".html.gz")) paths.push_back(entry.path());
      }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }();
  return found;
}

const std::vector<std::string>& article_pages() {
  static const std::vector<std::string> loaded = [] {
    std::vector<std::string> out;
    for (const auto& path : article_page_paths()) out.push_back(gunzip(path));
    return out;
  }();
  return loaded;
}

bool skip_without_pages(benchmark::State& state) {
  if (!article_pages().empty()) return false;
  state.SkipWithError("no article pages: set PRESSBY_ARTICLES to a folder with pages/*.html.gz");
  return true;
}

BenchFolder::BenchFolder(const std::string& prefix) {
  std::random_device seed;
  path_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(seed()));
  std::filesystem::create_directories(path_);
}

BenchFolder::~BenchFolder() {
  // The error code keeps a failed removal from throwing out of the destructor, which would end the
  // process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace pressby::bench
