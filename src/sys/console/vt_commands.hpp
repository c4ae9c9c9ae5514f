#pragma once
// The escape sequences the program writes, read back as console operations, for consoles that do not
// take escape sequences and are driven by their own calls instead. The program draws with a small,
// known set of sequences (cursor moves, clearing, colours, the cursor's visibility, the second screen);
// anything else is dropped rather than printed as text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pressby::sys {

// The look of the characters written next. Colours are the sixteen console colours in the order escape
// sequences number them (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, 8-15
// their bright forms); none is the console's own default. Italic and crossed-out text have no console
// attribute and are not kept.
struct TextStyle {
  std::optional<std::uint8_t> foreground;
  std::optional<std::uint8_t> background;
  bool bold = false;
  bool dim = false;
  bool underline = false;
  bool reverse = false;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Which part of a line or of the screen a clear removes, the cursor's cell included.
enum class ClearPart { ToEnd, ToStart, Whole };

namespace console_op {
// Text to print as it is (whole UTF-8 characters; CR, LF, tab and backspace among them).
struct Text {
  std::string utf8;
  friend bool operator==(const Text&, const Text&) = default;
};
// Moves by whole rows or columns, stopping at the edges of the visible screen.
struct MoveRows {
  int rows = 0;  // negative: up
  friend bool operator==(const MoveRows&, const MoveRows&) = default;
};
struct MoveColumns {
  int columns = 0;  // negative: left
  friend bool operator==(const MoveColumns&, const MoveColumns&) = default;
};
// To a column of the cursor's row, 0-based.
struct ToColumn {
  int column = 0;
  friend bool operator==(const ToColumn&, const ToColumn&) = default;
};
// To a cell of the visible screen, 0-based.
struct ToCell {
  int row = 0;
  int column = 0;
  friend bool operator==(const ToCell&, const ToCell&) = default;
};
struct ClearLine {
  ClearPart part = ClearPart::ToEnd;
  friend bool operator==(const ClearLine&, const ClearLine&) = default;
};
struct ClearScreen {
  ClearPart part = ClearPart::ToEnd;
  friend bool operator==(const ClearScreen&, const ClearScreen&) = default;
};
// The whole style from now on (each colour sequence changes one part of the one before).
struct SetStyle {
  TextStyle style;
  friend bool operator==(const SetStyle&, const SetStyle&) = default;
};
struct ShowCursor {
  bool visible = true;
  friend bool operator==(const ShowCursor&, const ShowCursor&) = default;
};
// The second screen (the full-screen reader's), or back to the first with what it showed.
struct SecondScreen {
  bool active = true;
  friend bool operator==(const SecondScreen&, const SecondScreen&) = default;
};
}  // namespace console_op

using ConsoleOp = std::variant<console_op::Text, console_op::MoveRows, console_op::MoveColumns, console_op::ToColumn,
                               console_op::ToCell, console_op::ClearLine, console_op::ClearScreen, console_op::SetStyle,
                               console_op::ShowCursor, console_op::SecondScreen>;

// Reads a byte stream as a terminal would and yields console operations. A sequence or a UTF-8
// character cut between two writes is held until the rest arrives, so writes may split anywhere.
class VtTranslator {
 public:
  // Appends the operations `bytes` completes.
  void feed(std::string_view bytes, std::vector<ConsoleOp>& out);
  // The style the operations so far leave.
  const TextStyle& style() const { return style_; }

 private:
  enum class State { Ground, Escape, Csi, String, StringEscape };
  void csi(char final, std::vector<ConsoleOp>& out);
  void sgr(std::vector<ConsoleOp>& out);
  void flush_text(std::vector<ConsoleOp>& out);

  State state_ = State::Ground;
  std::string text_;        // ground bytes not yet handed out (an unfinished UTF-8 character among them)
  std::string parameters_;  // of the CSI sequence in progress, its private marker and intermediates included
  TextStyle style_;
};

// One of the 256 colours of escape sequences, as the nearest of the sixteen console colours.
std::uint8_t nearest_console_color(int palette_index);

// The console's attribute word for `style`: colours as the console numbers them (blue 1, green 2, red 4,
// intensity 8; the background in the next four bits), `defaults` where the style keeps the console's
// own colours. Bold brightens the foreground, dim darkens it, reverse swaps the two colours, underline
// sets the console's underscore bit.
std::uint16_t console_attributes(const TextStyle& style, std::uint16_t defaults);

}  // namespace pressby::sys
