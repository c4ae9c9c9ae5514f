#pragma once
// Keys and the terminal's size as the program reads them, and the pure decoder that turns the bytes a terminal sends
// into keys.

#include <cstdint>
#include <string>
#include <vector>

namespace pressby::tui {

// A terminal's size in character cells.
struct Size {
  std::uint16_t cols = 50;
  std::uint16_t rows = 20;
  friend bool operator==(const Size&, const Size&) = default;
};

enum class KeyCode {
  Char,  // a printable character, UTF-8 in Key::text
  Enter,
  Esc,
  Backspace,
  Tab,
  Up,
  Down,
  Left,
  Right,
  PageUp,
  PageDown,
  Home,
  End,
  Delete,
  CtrlC,
  Unknown,  // any other control or escape sequence
  CtrlZ,    // the suspend key, which raw mode delivers as a byte
};

struct Key {
  KeyCode code = KeyCode::Unknown;
  std::string text;
  friend bool operator==(const Key&, const Key&) = default;
};

// Pure byte-to-key decoder. A lone ESC is held until the next byte or a timeout.
class KeyDecoder {
 public:
  // Feeds one byte; appends the keys it completes.
  void feed(char byte, std::vector<Key>& out);
  // No byte arrived within the escape timeout: a pending lone ESC becomes Esc, a partial sequence Unknown.
  void timeout(std::vector<Key>& out);
  bool pending() const { return !buffer_.empty(); }

 private:
  std::string buffer_;
};

}  // namespace pressby::tui
