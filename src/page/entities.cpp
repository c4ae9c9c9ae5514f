/*
 * Finds the code point of a named character reference by binary search, which needs the table kept
 * in byte-wise order of name.
 */
#include "page/entities.hpp"

#include <algorithm>
#include <iterator>

namespace pressby {

std::optional<char32_t> find_named_reference(std::string_view name) {
  if (name.empty() || name.size() > kLongestReferenceName) return std::nullopt;
  const auto* end = std::end(kNamedReferences);
  const auto* it = std::lower_bound(std::begin(kNamedReferences), end, name,
                                    [](const NamedReference& entry, std::string_view key) { return entry.name < key; });
  // The search stops at the first name not below the key, possibly another name.
  if (it == end || it->name != name) return std::nullopt;
  return it->code_point;
}

}  // namespace pressby
