// Keys of a console that reports key events (the Windows console) become the bytes a terminal sends,
// and the one key decoder reads the same keys from them. Runs on Linux and under wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/console/console_keys.hpp"
#include "tui/keys.hpp"

namespace pressby::tui {
namespace {

using sys::ConsoleKeyEvent;
namespace vk = sys::virtual_key;

// `key_down` and `repeat_count` keep the defaults of ConsoleKeyEvent; release() and held() each
// change one of them. A `unit` of 0 stands for a key that carries no character.
ConsoleKeyEvent press(std::uint16_t key, char16_t unit = 0, std::uint32_t control = 0) {
  ConsoleKeyEvent event;
  event.virtual_key = key;
  event.unit = unit;
  event.control_keys = control;
  return event;
}
ConsoleKeyEvent release(std::uint16_t key, char16_t unit = 0) {
  ConsoleKeyEvent event = press(key, unit);
  event.key_down = false;
  return event;
}

// One event that stands for several presses: with `repeats` 3, Down has to give its three bytes
// three times over.
ConsoleKeyEvent held(std::uint16_t key, std::uint16_t repeats) {
  ConsoleKeyEvent event = press(key);
  event.repeat_count = repeats;
  return event;
}

// A lone "\x1b" could still be the start of a longer sequence, so the decoder has to be told that
// no more bytes are coming. Without the final timeout() the Esc row would lack its key.
std::vector<Key> decode(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (char byte : bytes) decoder.feed(byte, keys);
  decoder.timeout(keys);
  return keys;
}

Key k(KeyCode code, std::string text = {}) { return Key{code, std::move(text)}; }

TEST(ConsoleKeyBytes, KeyEventsBecomeTheKeysATerminalWouldGive) {
  // This is the virtual key code of Shift. The 0x10 given as the third argument in the capital
  // letter row is the control state flag for Shift, which happens to have the same value.
  constexpr std::uint16_t kShift = 0x10;
  struct Case {
    const char* what;
    std::vector<ConsoleKeyEvent> events;
    std::string bytes;
    std::vector<Key> keys;
  };
  // Releases give no bytes, except that of Alt when it carries a character. Ctrl-C must come out
  // as 0x03 even when the event has no character, and Backspace turns from 0x08 into 0x7f. The two
  // halves 0xd83c and 0xdf0d make 0x10000 + (0x3c << 10) + 0x30d = 0x1f30d, which is four bytes in
  // UTF-8; a half without its partner is dropped and the key after it still counts.
  const Case cases[] = {
      {"Up", {press(vk::kUp), release(vk::kUp)}, "\x1b[A", {k(KeyCode::Up)}},
      {"Down", {press(vk::kDown)}, "\x1b[B", {k(KeyCode::Down)}},
      {"Right", {press(vk::kRight)}, "\x1b[C", {k(KeyCode::Right)}},
      {"Left", {press(vk::kLeft)}, "\x1b[D", {k(KeyCode::Left)}},
      {"Page Up", {press(vk::kPrior)}, "\x1b[5~", {k(KeyCode::PageUp)}},
      {"Page Down", {press(vk::kNext)}, "\x1b[6~", {k(KeyCode::PageDown)}},
      {"Home", {press(vk::kHome)}, "\x1b[H", {k(KeyCode::Home)}},
      {"End", {press(vk::kEnd)}, "\x1b[F", {k(KeyCode::End)}},
      {"Delete", {press(vk::kDelete)}, "\x1b[3~", {k(KeyCode::Delete)}},
      {"Esc", {press(vk::kEscape, 0x1b), release(vk::kEscape, 0x1b)}, "\x1b", {k(KeyCode::Esc)}},
      {"Enter", {press(vk::kReturn, u'\r')}, "\r", {k(KeyCode::Enter)}},
      {"Backspace", {press(vk::kBack, 0x08)}, "\x7f", {k(KeyCode::Backspace)}},
      {"Tab", {press(vk::kTab, u'\t')}, "\t", {k(KeyCode::Tab)}},
      {"Ctrl-C in raw input", {press(vk::kC, 0x03, sys::kLeftCtrlPressed)}, "\x03", {k(KeyCode::CtrlC)}},
      {"Ctrl-C without its character", {press(vk::kC, 0, sys::kRightCtrlPressed)}, "\x03", {k(KeyCode::CtrlC)}},
      {"letters",
       {press(0x4a, u'j'), release(0x4a, u'j'), press(0x51, u'Q')},
       "jQ",
       {k(KeyCode::Char, "j"), k(KeyCode::Char, "Q")}},
      {"a capital typed with Shift", {press(kShift), press(0x50, u'P', 0x10)}, "P", {k(KeyCode::Char, "P")}},
      {"a non-ASCII letter", {press(0xde, u'\u00e9')}, "\xc3\xa9", {k(KeyCode::Char, "\xc3\xa9")}},
      {"a CJK character", {press(0, u'\u65e5')}, "\xe6\x97\xa5", {k(KeyCode::Char, "\xe6\x97\xa5")}},
      {"a character as two UTF-16 units",
       {press(0, 0xd83c), press(0, 0xdf0d)},
       "\xf0\x9f\x8c\x8d",
       {k(KeyCode::Char, "\xf0\x9f\x8c\x8d")}},
      {"a lone second half", {press(0, 0xdf0d), press(0x41, u'a')}, "a", {k(KeyCode::Char, "a")}},
      {"a first half followed by a key", {press(0, 0xd83c), press(vk::kDown)}, "\x1b[B", {k(KeyCode::Down)}},
      {"a held key repeats",
       {held(vk::kDown, 3)},
       "\x1b[B\x1b[B\x1b[B",
       {k(KeyCode::Down), k(KeyCode::Down), k(KeyCode::Down)}},
      {"a character typed by its code with Alt",
       {press(vk::kMenu), release(vk::kMenu, u'\u00f1')},
       "\xc3\xb1",
       {k(KeyCode::Char, "\xc3\xb1")}},
      {"keys that type nothing", {press(kShift), press(0x11), press(0x70), release(0x41, u'a')}, "", {}},
  };
  for (const Case& c : cases) {
    // The translator remembers the first half of a character between events, so one instance
    // serves all events of a row and a new one starts the next row. Sharing it would let a
    // leftover half reach a later row.
    sys::ConsoleKeyBytes translator;
    std::string bytes;
    for (const ConsoleKeyEvent& event : c.events) translator.translate(event, bytes);
    EXPECT_EQ(bytes, c.bytes) << c.what;
    // Decoding the bytes actually produced, not the expected ones, checks that the translator and
    // the decoder agree from end to end.
    EXPECT_EQ(decode(bytes), c.keys) << c.what;
  }
}

}  // namespace
}  // namespace pressby::tui
