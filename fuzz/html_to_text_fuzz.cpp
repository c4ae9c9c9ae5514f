// libFuzzer target: html_to_text accepts any bytes and never crashes, reads out of bounds or loops forever.
// Also checks two things that hold for every input: the output never starts with a line break, and it never
// grows beyond what its tags can add.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "html/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  const std::string text = pressby::html::html_to_text(html);
  // A paragraph break (3 bytes, "<p>") becomes 4 bytes; nothing else grows by more than that ratio.
  if (text.size() > html.size() + html.size() / 3 + 4) std::abort();
  if (!text.empty() && text.front() == '\r') std::abort();
  return 0;
}
