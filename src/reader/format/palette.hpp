#pragma once
// Internal to the formatter (included only by src/reader/*.cpp): the skin as a small table of SGR
// sequences that drawn cells index.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reader/style.hpp"

namespace pressby {

class Palette {
 public:
  explicit Palette(const ReaderSkin& skin);

  // The first index of each element's styles. Prose elements (paragraph, headers, table) have
  // sixteen: the base with every combination of SpanMark bits laid over it, at base + marks.
  std::uint8_t paragraph = 0;
  std::array<std::uint8_t, 8> headers{};
  std::uint8_t table = 0;
  std::uint8_t code_block = 0;
  std::uint8_t bullet = 0;
  std::uint8_t quote = 0;
  std::uint8_t rule = 0;

  // The sequence that sets style i; empty for the plain style.
  const std::string& sgr(std::uint8_t i) const { return sgr_[i]; }
  // The first index with the same sequence, so equal styles never switch.
  std::uint8_t canonical(std::uint8_t i) const { return canonical_[i]; }

 private:
  std::uint8_t add(const Style& style);
  std::uint8_t add_with_marks(const ReaderSkin& skin, const Style& base);

  std::vector<std::string> sgr_;
  std::vector<std::uint8_t> canonical_;
};

}  // namespace pressby
