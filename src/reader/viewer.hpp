#pragma once
// The reader's pure parts: view area, scrolling, scrollbar and frame drawing, as plain data so they
// are tested without a terminal (reader/viewer.cpp). run_viewer (reader/reader.cpp) feeds them events
// and writes frames.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "reader/format.hpp"
#include "tui/terminal.hpp"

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

// The reader while it shows: area, scroll position and the text formatted for the current width.
class ReaderState {
 public:
  // Borrows the text, which must outlive the state (the reader's text may be many megabytes).
  ReaderState(std::string_view text, const ReaderSkin& skin, tui::Size size);
  // Keeps the text.
  ReaderState(std::string&& text, const ReaderSkin& skin, tui::Size size);
  ReaderState(const ReaderState&) = delete;
  ReaderState& operator=(const ReaderState&) = delete;

  // Asked now and then while the text formats; when it answers true the formatting is abandoned
  // and interrupted() tells so.
  void set_interrupt(std::function<bool()> interrupt) { interrupt_ = std::move(interrupt); }
  bool interrupted() const { return formatted_.interrupted(); }

  // Switch: the caller has another text of the same story to show (replace_text), or ignores it.
  enum class Action { Stay, Leave, Switch };
  // Up/k, Down/j, PageUp/K, PageDown/J scroll; Esc, q and Q leave; a asks to switch; other keys do
  // nothing.
  Action on_key(const tui::Key& key);
  // Shows the text `make_text` returns in place of the text shown, from its top. The old text and its
  // lines go before the new text is made, so two long texts are never held at once.
  void replace_text(const std::function<std::string()>& make_text);
  // A new terminal size: a new width returns to the top, a new height alone keeps the position.
  void on_resize(tui::Size size);
  void scroll(long long n);

  std::string frame();
  const Area& area() const { return area_; }
  std::size_t position() const { return position_; }
  // The text formatted for the area's width less the scrollbar column; formatted once per width.
  const FormattedText& lines();

 private:
  std::string owned_;
  std::string_view text_;
  ReaderSkin skin_;
  std::function<bool()> interrupt_;
  Area area_;
  std::size_t position_ = 0;
  std::optional<std::uint16_t> formatted_width_;
  FormattedText formatted_;
};

}  // namespace pressby
