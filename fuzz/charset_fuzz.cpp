// libFuzzer target: finding a page's declared character set and turning the page into UTF-8 accept any
// bytes, as a Content-Type value and as a body, and never crash or loop. Also checks what holds for every
// input: the result is valid UTF-8, under a limit it is the longest start of the whole text that fits
// and ends with a whole character, the meta search reads no further than the first 1,024 bytes and
// finds only labels it can read, and a body that declares nothing comes out exactly as the plain UTF-8
// repair makes it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text.hpp"
#include "net/charset.hpp"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte says how much of the rest is the Content-Type value; the remainder is the body.
  const std::size_t type_size = size == 0 ? 0 : std::min<std::size_t>(data[0] % 64, size - 1);
  const std::string_view content_type = size == 0 ? input : input.substr(1, type_size);
  const std::string_view body = size == 0 ? input : input.substr(1 + type_size);

  const std::string text = pressby::body_to_utf8(body, content_type);
  check(pressby::to_valid_utf8(text) == text);

  const std::size_t limit = size % 61;
  const std::string cut = pressby::body_to_utf8(body, content_type, limit);
  check(cut.size() <= limit && text.starts_with(cut) && pressby::to_valid_utf8(cut) == cut);
  if (cut.size() < text.size()) {
    // The next character would not have fitted.
    std::size_t next = cut.size() + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    check(next > limit);
  }

  const auto meta = pressby::charset_from_meta(body);
  check(meta == pressby::charset_from_meta(body.substr(0, 1024)));
  if (meta) check(pressby::charset_name_for_label(*meta).has_value() || meta->starts_with("utf-32"));

  if (auto label = pressby::charset_from_content_type(content_type)) check(!label->empty());
  if (!pressby::charset_from_content_type(content_type) && !meta && !pressby::charset_from_bom(body)) {
    check(text == pressby::to_valid_utf8(body));
  }
  return 0;
}
