#include "core/unicode.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "core/unicode_table.hpp"

namespace pressby {
namespace {

constexpr std::int32_t kCodePoints = 0x110000;

// Widths are looked up for every non-ASCII character the reader lays out: an index of 256-code-point
// blocks narrows the search to the few runs that meet one block.
constexpr std::uint32_t kBlockBits = 8;
constexpr std::uint32_t kBlocks = kCodePoints >> kBlockBits;

// For each block, the run that holds its first code point; one more entry closes the last block.
const std::array<std::uint16_t, kBlocks + 1>& width_block_index() {
  static const auto index = [] {
    std::array<std::uint16_t, kBlocks + 1> out{};
    const auto runs = unicode_table::width_runs();
    std::size_t run = 0;
    for (std::uint32_t block = 0; block <= kBlocks; ++block) {
      const std::uint32_t first = block << kBlockBits;
      while (run + 1 < runs.size() && runs[run + 1].first <= first) ++run;
      out[block] = static_cast<std::uint16_t>(run);
    }
    return out;
  }();
  return index;
}

}  // namespace

std::uint32_t terminal_width(std::int32_t code_point) {
  if (code_point < 0 || code_point >= kCodePoints) return 1;
  const auto runs = unicode_table::width_runs();
  const auto& index = width_block_index();
  const auto c = static_cast<std::uint32_t>(code_point);
  const std::uint32_t block = c >> kBlockBits;
  // The last run that starts at or before c, searched only among the runs that meet c's block.
  const auto begin = runs.begin() + index[block];
  const auto end = runs.begin() + index[block + 1] + 1;
  auto after = std::upper_bound(
      begin, end, c, [](std::uint32_t value, const unicode_table::WidthRun& run) { return value < run.first; });
  return std::prev(after)->width;
}

std::int32_t to_lower(std::int32_t code_point) {
  if (code_point < 0 || code_point >= kCodePoints) return code_point;
  const auto runs = unicode_table::lower_runs();
  const auto c = static_cast<std::uint32_t>(code_point);
  auto after =
      std::upper_bound(runs.begin(), runs.end(), c,
                       [](std::uint32_t value, const unicode_table::LowerRun& run) { return value < run.first; });
  if (after == runs.begin()) return code_point;
  const auto& run = *std::prev(after);
  if (c > run.last || (c - run.first) % run.step != 0) return code_point;
  return code_point + run.delta;
}

}  // namespace pressby
