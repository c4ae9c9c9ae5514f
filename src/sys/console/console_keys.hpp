#pragma once
// Key events of a console that reports keys rather than bytes (a virtual-key code and a UTF-16 unit,
// as the Windows console does), turned into the bytes a terminal sends for the same keys, so one key
// decoder serves both kinds of console.

#include <cstdint>
#include <string>

namespace pressby::sys {

// One key event as the console reports it.
struct ConsoleKeyEvent {
  bool key_down = true;
  std::uint16_t repeat_count = 1;
  std::uint16_t virtual_key = 0;   // the console's key code: 0x26 is Up, 0x0d Enter, 0x41 the A key
  char16_t unit = 0;               // the UTF-16 unit the key types, 0 when it types none
  std::uint32_t control_keys = 0;  // which of Ctrl, Alt and Shift were held (the console's bit set)
};

// The console's codes for the keys that type nothing of their own.
namespace virtual_key {
inline constexpr std::uint16_t kBack = 0x08;
inline constexpr std::uint16_t kTab = 0x09;
inline constexpr std::uint16_t kReturn = 0x0d;
inline constexpr std::uint16_t kMenu = 0x12;  // Alt
inline constexpr std::uint16_t kEscape = 0x1b;
inline constexpr std::uint16_t kPrior = 0x21;  // Page Up
inline constexpr std::uint16_t kNext = 0x22;   // Page Down
inline constexpr std::uint16_t kEnd = 0x23;
inline constexpr std::uint16_t kHome = 0x24;
inline constexpr std::uint16_t kLeft = 0x25;
inline constexpr std::uint16_t kUp = 0x26;
inline constexpr std::uint16_t kRight = 0x27;
inline constexpr std::uint16_t kDown = 0x28;
inline constexpr std::uint16_t kInsert = 0x2d;
inline constexpr std::uint16_t kDelete = 0x2e;
inline constexpr std::uint16_t kC = 0x43;
}  // namespace virtual_key

// The console's bits for a held Ctrl key.
inline constexpr std::uint32_t kRightCtrlPressed = 0x0004;
inline constexpr std::uint32_t kLeftCtrlPressed = 0x0008;

// Keeps the first half of a character typed as two UTF-16 units until the second arrives.
class ConsoleKeyBytes {
 public:
  // Appends the bytes `event` stands for: escape sequences for arrows, pages, Home, End, Insert and
  // Delete, ESC for Esc, CR for Enter, DEL for Backspace, 0x03 for Ctrl-C and UTF-8 for what a key
  // types. Key releases add nothing, except the release of Alt that ends a character typed by its
  // code on the keypad.
  void translate(const ConsoleKeyEvent& event, std::string& out);

 private:
  char16_t high_surrogate_ = 0;
};

}  // namespace pressby::sys
