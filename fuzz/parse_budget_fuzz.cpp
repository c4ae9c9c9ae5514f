// libFuzzer target: the page-cost scan against gumbo's own tree. For every page the scan accepts,
// gumbo builds no deeper a tree and no more elements than the scan estimated, so a page the parser
// would find costly cannot slip past the scan by looking cheaper than it is.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "html/parse_budget.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const pressby::html::ParseWork work = pressby::html::estimate_parse_work(page);
  if (pressby::html::refusal_reason(work)) return 0;
  const pressby::html::ParsedShape shape = pressby::html::parsed_shape(page);
  if (shape.depth > work.max_depth || shape.elements > work.elements) {
    std::fprintf(stderr, "the scan estimated depth %zu and %llu elements, gumbo built depth %zu and %llu elements\n",
                 work.max_depth, static_cast<unsigned long long>(work.elements), shape.depth,
                 static_cast<unsigned long long>(shape.elements));
    std::abort();
  }
  return 0;
}
