#pragma once
// The reader's pure drawing parts: its texts, view area, scrolling, scrollbar and frame, as plain data
// so they are tested without a terminal. ReaderState (reader/reader_state.hpp) holds them while the
// reader shows; the viewer loop (reader/viewer.hpp) feeds it events and writes its frames.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reader/format.hpp"
#include "tui/keys.hpp"

namespace pressby {

// The reader's skin: the viewer's standard styles with bold in yellow, italic in magenta, headers and
// the scrollbar thumb in ANSI 178, and code blocks and tables centred.
ReaderSkin reader_skin();

// "Navigation: k up, j down, K pageup, J pagedown Exit: Esc and q", the two words in green and red
// when colour is on.
std::string key_line(bool color);

// The key line, then blank, line break, blank, then the page text unchanged.
std::string reader_text(std::string_view key_line, std::string_view page_text);

// The rectangle of the screen the reader draws in (0-based columns and rows).
struct Area {
  std::uint16_t left = 0;
  std::uint16_t top = 0;
  std::uint16_t width = 50;
  std::uint16_t height = 20;
  friend bool operator==(const Area&, const Area&) = default;
};

// The whole terminal, narrowed to 120 columns and centred when it is wider.
Area view_area(tui::Size size);

// The scroll position after moving by n lines over `count` formatted lines in `height` rows: never
// above the top, never past the point where the last line is on the bottom row; a text that fits
// never scrolls.
std::size_t scroll_by(std::size_t position, long long n, std::size_t count, std::size_t height);

// Rows of the area covered by the scrollbar's thumb, both included, counted from the area's top;
// none when the text fits. `bottom` may lie past the last row when the end of the text is shown.
struct Thumb {
  std::size_t top = 0;
  std::size_t bottom = 0;
  friend bool operator==(const Thumb&, const Thumb&) = default;
};
std::optional<Thumb> scrollbar_thumb(std::size_t height, std::size_t position, std::size_t count);

// One frame of the area, as the bytes to write in one go: for each row, a cursor move, the
// formatted line padded with blanks, and the scrollbar in the last column when the text does not fit.
std::string render_frame(const FormattedText& lines, const Area& area, std::size_t position, const ReaderSkin& skin);

}  // namespace pressby
