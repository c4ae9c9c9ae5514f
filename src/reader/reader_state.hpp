#pragma once
// The reader while it shows, as a pure state machine: keys and sizes in, frames out.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "reader/format.hpp"
#include "reader/frame.hpp"
#include "tui/keys.hpp"

namespace pressby {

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
