#pragma once
// Drawing on a console through its own calls: the operations of sys/vt_commands carried out with
// primitives a console offers (where the cursor is, put it there, fill cells, set the attributes of the
// text written next, write text, show or hide the cursor, switch to a second screen). The Windows console
// implements the primitives; tests record them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/console/vt_commands.hpp"

namespace pressby::sys {

// A cell of the console's buffer, 0-based.
struct ConsoleCell {
  int column = 0;
  int row = 0;
  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

// What the console says of its active screen: the buffer, the part of it the window shows (rows and
// columns included at both ends) and the cursor.
struct ConsoleScreen {
  int buffer_columns = 0;
  int buffer_rows = 0;
  int window_left = 0;
  int window_top = 0;
  int window_right = 0;
  int window_bottom = 0;
  ConsoleCell cursor;
};

using ConsoleResult = std::expected<void, std::string>;

// The primitives, each one call of the console, failing with its description.
class ConsoleCalls {
 public:
  virtual ~ConsoleCalls() = default;
  virtual std::expected<ConsoleScreen, std::string> screen() = 0;
  virtual ConsoleResult set_cursor(ConsoleCell cell) = 0;
  // Blanks `count` cells from `from` on, row after row, with `attributes`; the cursor stays.
  virtual ConsoleResult fill(ConsoleCell from, std::size_t count, std::uint16_t attributes) = 0;
  virtual ConsoleResult set_attributes(std::uint16_t attributes) = 0;
  // Writes UTF-8 text at the cursor, line breaks and carriage returns acting as they do on the console.
  virtual ConsoleResult write_text(std::string_view utf8) = 0;
  virtual ConsoleResult show_cursor(bool visible) = 0;
  // Makes the second screen (blank, the size of the window) or the first the active one.
  virtual ConsoleResult use_second_screen(bool second) = 0;
};

// Writes a byte stream with escape sequences through the console's calls. One writer per console: it
// keeps the sequence in progress between writes, and the console's own colours for a reset.
class ConsoleCallWriter {
 public:
  ConsoleCallWriter(ConsoleCalls& calls, std::uint16_t default_attributes);
  ConsoleResult write(std::string_view bytes);
  // Carries out one operation.
  ConsoleResult execute(const ConsoleOp& op);
  // The colours, the cursor and the screen as the console had them: for the end of the program and its
  // emergency exits.
  void restore() noexcept;

 private:
  ConsoleCalls& calls_;
  std::uint16_t defaults_;
  VtTranslator translator_;
  std::vector<ConsoleOp> ops_;
  std::uint16_t attributes_;
  bool cursor_hidden_ = false;
  bool second_screen_ = false;
};

}  // namespace pressby::sys
