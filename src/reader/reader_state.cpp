/*
 * Holds one text with its wrapped lines and scroll position, and renders the visible part as a
 * frame. Formatting is lazy: scrolling and drawing both go through lines(), which keeps its result
 * until the width differs or the text is replaced. Keys move the position or return an action that
 * the caller carries out.
 */
#include "reader/reader_state.hpp"

#include <utility>

namespace pressby {

ReaderState::ReaderState(std::string_view text, const ReaderSkin& skin, tui::Size size)
    : text_(text), skin_(skin), area_(view_area(size)) {}

// text_ views owned_, so owned_ must stay declared before it in the class to be initialized first.
ReaderState::ReaderState(std::string&& text, const ReaderSkin& skin, tui::Size size)
    : owned_(std::move(text)), text_(owned_), skin_(skin), area_(view_area(size)) {}

const FormattedText& ReaderState::lines() {
  // One column stays free for the scrollbar.
  auto width = static_cast<std::uint16_t>(area_.width > 1 ? area_.width - 1 : 1);
  if (formatted_width_ != width) {
    // The lines for the old width go first: a page of millions of lines is never held twice.
    formatted_ = FormattedText();
    formatted_ = format_markdown(text_, skin_, width, interrupt_);
    formatted_width_ = width;
    // An interrupted result is not recorded as formatted, so the next call starts over instead of
    // serving partial lines.
    if (formatted_.interrupted()) formatted_width_.reset();
  }
  return formatted_;
}

void ReaderState::scroll(long long n) { position_ = scroll_by(position_, n, lines().size(), area_.height); }

ReaderState::Action ReaderState::on_key(const tui::Key& key) {
  const long long page = area_.height;
  using tui::KeyCode;
  switch (key.code) {
    case KeyCode::Up:
      scroll(-1);
      break;
    case KeyCode::Down:
      scroll(1);
      break;
    case KeyCode::PageUp:
      scroll(-page);
      break;
    case KeyCode::PageDown:
      scroll(page);
      break;
    case KeyCode::Esc:
      return Action::Leave;
    case KeyCode::Char:
      if (key.text == "k") scroll(-1);
      if (key.text == "j") scroll(1);
      if (key.text == "K") scroll(-page);
      if (key.text == "J") scroll(page);
      if (key.text == "q" || key.text == "Q") return Action::Leave;
      if (key.text == "a") return Action::Switch;
      break;
    default:
      break;
  }
  return Action::Stay;
}

void ReaderState::replace_text(const std::function<std::string()>& make_text) {
  formatted_ = FormattedText();
  formatted_width_.reset();
  // The view is emptied before the string it may point into is freed.
  text_ = {};
  owned_ = std::string();
  owned_ = make_text();
  text_ = owned_;
  position_ = 0;
}

void ReaderState::on_resize(tui::Size size) {
  Area area = view_area(size);
  if (area == area_) return;
  // Another width wraps the text differently, so the old line index would point at other content.
  if (area.width != area_.width) position_ = 0;
  area_ = area;
}

std::string ReaderState::frame() { return render_frame(lines(), area_, position_, skin_); }

}  // namespace pressby
