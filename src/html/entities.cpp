#include "html/entities.hpp"

#include <array>
#include <cstdint>
#include <iterator>

namespace pressby::html {
namespace {

// Where the names with each first byte start in the sorted table, so the binary search covers one letter.
struct FirstByteIndex {
  std::array<std::uint16_t, 257> start{};

  FirstByteIndex() {
    std::size_t i = 0;
    for (std::size_t byte = 0; byte < 256; ++byte) {
      start[byte] = static_cast<std::uint16_t>(i);
      while (i < kNamedReferenceCount && static_cast<unsigned char>(kNamedReferences[i].name[0]) == byte) ++i;
    }
    start[256] = static_cast<std::uint16_t>(i);
  }
};

// Byte-wise three-way comparison of two short names that share their first byte.
int compare_rest(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 1; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

std::optional<char32_t> find_named_reference(std::string_view name) {
  if (name.empty() || name.size() > kLongestReferenceName) return std::nullopt;
  static const FirstByteIndex index;
  const auto first = static_cast<unsigned char>(name[0]);
  std::size_t low = index.start[first];
  std::size_t high = index.start[first + 1];
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    const int order = compare_rest(kNamedReferences[mid].name, name);
    if (order == 0) return kNamedReferences[mid].code_point;
    if (order < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return std::nullopt;
}

}  // namespace pressby::html
