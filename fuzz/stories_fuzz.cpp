// libFuzzer target: story extraction under every newsletter's rules accepts any page: it lists stories,
// stops with a fatal error (an item without a link, a page too complex to read), and never crashes,
// reads out of bounds or loops forever.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/failure.hpp"
#include "core/lang.hpp"
#include "news/novelties.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  for (pressby::Lang lang : pressby::kAllLangs) {
    try {
      (void)pressby::parse_novelties(lang, page);
    } catch (const pressby::FatalError&) {
      // A fatal stop is how extraction refuses a page.
    }
  }
  return 0;
}
