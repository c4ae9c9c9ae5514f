/*
 * Builds the bytes that replace one prompt frame with the next; writing them is the caller's job.
 * draw records the rows, size and cursor row it leaves behind. erase climbs by that cursor row, so
 * drawn bytes must reach the terminal before the next call.
 */
#include "tui/prompt_frame.hpp"

#include <algorithm>

#include "core/width.hpp"

namespace pressby::tui {

std::size_t screen_rows(std::string_view line, std::size_t columns) {
  if (columns == 0) return 1;
  const std::size_t width = display_width(line, kPromptWidth);
  // Rounds up: width 81 at 80 columns gives 160 / 80 = 2 rows.
  return width == 0 ? 1 : (width + columns - 1) / columns;
}

std::string PromptFrame::erase() const {
  std::string bytes;
  if (!drawn_) return bytes;
  bytes += '\r';
  // Terminals take a count of 0 as 1, so row 0 must send no move.
  if (cursor_row_ > 0) bytes += "\x1b[" + std::to_string(cursor_row_) + "A";
  bytes += "\x1b[J";
  return bytes;
}

std::string PromptFrame::draw(const std::vector<std::string>& lines, Size size, FrameCursor cursor) {
  std::string frame;
  if (drawn_ && (size.cols != drawn_on_.cols || rows_ > size.rows)) {
    frame = "\x1b[H\x1b[2J";
  } else {
    frame = erase();
  }
  drawn_ = true;
  drawn_on_ = size;
  std::size_t rows = 0;
  for (const auto& line : lines) rows += screen_rows(line, size.cols);
  rows_ = rows;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) frame += "\r\n";
    frame += lines[i];
  }
  if (cursor == FrameCursor::BelowFrame || lines.empty()) {
    frame += "\r\n";
    cursor_row_ = 0;
    return frame;
  }
  // From the end of the last row up to the column after the first line's text.
  const std::size_t columns = std::max<std::size_t>(size.cols, 1);
  const std::size_t at = display_width(lines.front(), kPromptWidth);
  // Width 80 at 80 columns gives row 1, column 0; min keeps that on the last row when no line
  // follows.
  cursor_row_ = std::min(at / columns, rows - 1);
  if (rows - 1 > cursor_row_) frame += "\x1b[" + std::to_string(rows - 1 - cursor_row_) + "A";
  frame += '\r';
  if (at % columns > 0) frame += "\x1b[" + std::to_string(at % columns) + "C";
  return frame;
}

}  // namespace pressby::tui
