#include "sys/console/console_keys.hpp"

#include <algorithm>
#include <string_view>

namespace pressby::sys {
namespace {

// The sequences a terminal sends for keys that type nothing.
std::string_view sequence_of(std::uint16_t key) {
  switch (key) {
    case virtual_key::kUp:
      return "\x1b[A";
    case virtual_key::kDown:
      return "\x1b[B";
    case virtual_key::kRight:
      return "\x1b[C";
    case virtual_key::kLeft:
      return "\x1b[D";
    case virtual_key::kHome:
      return "\x1b[H";
    case virtual_key::kEnd:
      return "\x1b[F";
    case virtual_key::kInsert:
      return "\x1b[2~";
    case virtual_key::kDelete:
      return "\x1b[3~";
    case virtual_key::kPrior:
      return "\x1b[5~";
    case virtual_key::kNext:
      return "\x1b[6~";
    case virtual_key::kEscape:
      return "\x1b";
    case virtual_key::kReturn:
      return "\r";
    case virtual_key::kBack:
      return "\x7f";
    case virtual_key::kTab:
      return "\t";
    default:
      return {};
  }
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

bool is_high_surrogate(char16_t u) { return u >= 0xd800 && u <= 0xdbff; }
bool is_low_surrogate(char16_t u) { return u >= 0xdc00 && u <= 0xdfff; }

}  // namespace

void ConsoleKeyBytes::translate(const ConsoleKeyEvent& event, std::string& out) {
  if (!event.key_down) {
    // Alt held while a code is typed on the keypad: the character comes with Alt's release.
    if (event.virtual_key != virtual_key::kMenu || event.unit == 0) return;
  }
  std::string once;
  const bool ctrl = (event.control_keys & (kLeftCtrlPressed | kRightCtrlPressed)) != 0;
  if (std::string_view sequence = sequence_of(event.virtual_key); !sequence.empty()) {
    once = sequence;
  } else if (ctrl && event.virtual_key == virtual_key::kC && event.unit == 0) {
    once = "\x03";  // some consoles report Ctrl-C without its control character
  } else if (event.unit == 0) {
    return;  // Shift, Ctrl, a function key: nothing a prompt or the reader reads
  } else if (is_high_surrogate(event.unit)) {
    high_surrogate_ = event.unit;  // the second half follows as an event of its own
    return;
  } else if (is_low_surrogate(event.unit)) {
    if (high_surrogate_ == 0) return;  // half a character: nothing to type
    const char32_t c = 0x10000 + ((static_cast<char32_t>(high_surrogate_) - 0xd800) << 10) +
                       (static_cast<char32_t>(event.unit) - 0xdc00);
    high_surrogate_ = 0;
    append_utf8(out, c);
    return;
  } else {
    append_utf8(once, event.unit);
  }
  high_surrogate_ = 0;
  for (int i = 0; i < std::max<int>(event.repeat_count, 1); ++i) out += once;
}

}  // namespace pressby::sys
