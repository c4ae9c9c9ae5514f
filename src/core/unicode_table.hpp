#pragma once
// The generated Unicode tables behind core/unicode (src/core/unicode_table.cpp, written by
// scripts/gen_unicode_table.sh). Only core/unicode.cpp and the test that checks them read these.

#include <cstdint>
#include <span>

namespace pressby::unicode_table {

// Code points from `first` up to the next run's `first` (the last run: up to U+10FFFF) take `width` columns.
struct WidthRun {
  std::uint32_t first;
  std::uint8_t width;
};

// Code points first, first + step, ..., last map to themselves plus `delta`; those between them map to
// themselves.
struct LowerRun {
  std::uint32_t first;
  std::uint32_t last;
  std::int32_t delta;
  std::uint8_t step;
};

// Both sorted by `first`; the width runs start at U+0000.
std::span<const WidthRun> width_runs();
std::span<const LowerRun> lower_runs();

}  // namespace pressby::unicode_table
