#include "sys/console/console_keys.hpp"

#include <algorithm>
#include <string_view>

#include "base/utf16.hpp"
#include "base/utf8.hpp"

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
  } else if (base::is_high_surrogate(event.unit)) {
    high_surrogate_ = event.unit;  // the second half follows as an event of its own
    return;
  } else if (base::is_low_surrogate(event.unit)) {
    if (high_surrogate_ == 0) return;  // half a character: nothing to type
    const char32_t c = base::from_surrogate_pair(high_surrogate_, event.unit);
    high_surrogate_ = 0;
    base::append_utf8(out, static_cast<std::int32_t>(c));
    return;
  } else {
    base::append_utf8(once, event.unit);
  }
  high_surrogate_ = 0;
  for (int i = 0; i < std::max<int>(event.repeat_count, 1); ++i) out += once;
}

}  // namespace pressby::sys
