#pragma once
// A prompt's frame: lines drawn on the normal screen from where the cursor stood, each one replaced in
// place by the next. It keeps what it takes to find its first row again (the rows it took, where it
// left the cursor, the size it was drawn for).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tui/keys.hpp"

namespace pressby::tui {

// How many terminal rows a line takes at `columns` (escape sequences take no room; long lines wrap).
std::size_t screen_rows(std::string_view line, std::size_t columns);

// Where the cursor stands after a frame: at the end of its first line (where typed characters show),
// or on the row below the frame, for the output that follows a finished prompt.
enum class FrameCursor { AfterFirstLine, BelowFrame };

class PromptFrame {
 public:
  // The bytes that take the frame away: back to the first column of its first row, and everything
  // below cleared. None before the first frame.
  std::string erase() const;
  // The bytes that put `lines` (at least one; each one line of text, which may wrap) in place of the
  // frame on a screen of `size`. A terminal that rewraps its lines to a new width moves the frame's rows
  // where no count can follow them, and a frame taller than the screen has scrolled out of reach: then
  // the screen is cleared and the frame drawn at its top.
  std::string draw(const std::vector<std::string>& lines, Size size, FrameCursor cursor);
  // The frame's bytes were erased (or the screen belongs to someone else for a while): the next frame
  // is drawn where the cursor stands.
  void forget() { drawn_ = false; }

 private:
  bool drawn_ = false;
  std::size_t cursor_row_ = 0;  // the row of the cursor, counted from the frame's first row
  std::size_t rows_ = 0;
  Size drawn_on_{};
};

}  // namespace pressby::tui
