// libFuzzer target: the key decoder takes any bytes a terminal (or line noise) can send and never
// crashes or reads out of bounds. Also checks what holds for every input: no more keys than bytes; a
// character key holds exactly one printable UTF-8 character (never a control, a C1 control or a broken
// sequence, so the prompt's filter only ever sees text); after the escape timeout nothing is held back,
// and the decoder reads the next byte afresh.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tui/keys.hpp"

namespace {

using pressby::tui::Key;
using pressby::tui::KeyCode;

// Whether `text` is one whole UTF-8 character that is not a control. Written out here rather than taken
// from base/utf8, which the decoder under test uses: the oracle must not share the rules it checks.
bool is_one_printable_character(std::string_view text) {
  if (text.empty()) return false;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::uint32_t value = 0;
  if (lead >= 0x20 && lead < 0x7f) {
    return text.size() == 1;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, value = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, value = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, value = lead & 0x07;
  } else {
    return false;
  }
  if (text.size() != length) return false;
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xc0) != 0x80) return false;
    value = (value << 6) | (c & 0x3f);
  }
  static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10ffff) return false;
  if (value >= 0xd800 && value <= 0xdfff) return false;
  return value > 0x9f;  // U+0080..U+009F are C1 controls
}

void check(const std::vector<Key>& keys) {
  for (const auto& key : keys) {
    if (key.code == KeyCode::Char && !is_one_printable_character(key.text)) std::abort();
    if (key.code != KeyCode::Char && !key.text.empty()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pressby::tui::KeyDecoder decoder;
  std::vector<Key> keys;
  for (std::size_t i = 0; i < size; ++i) decoder.feed(static_cast<char>(data[i]), keys);
  decoder.timeout(keys);
  if (keys.size() > size) std::abort();
  check(keys);
  if (decoder.pending()) std::abort();

  std::vector<Key> next;
  decoder.feed('x', next);
  if (next.size() != 1 || next[0] != Key{KeyCode::Char, "x"}) std::abort();
  return 0;
}
