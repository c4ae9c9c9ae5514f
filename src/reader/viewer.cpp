#include "reader/viewer.hpp"

#include <algorithm>
#include <limits>

#include "core/text.hpp"

namespace pressby {

ReaderSkin reader_skin() {
  ReaderSkin skin;
  skin.bold.fg = TermColor::named(TermColor::Yellow);
  skin.italic.fg = TermColor::named(TermColor::Magenta);
  skin.code_block.align = Align::Center;
  for (Style& header : skin.headers) header.fg = TermColor::ansi(178);
  skin.table.align = Align::Center;
  skin.scrollbar_thumb.style.fg = TermColor::ansi(178);
  return skin;
}

std::string key_line(bool color) {
  return paint("Navigation", Color::Green, color) + ": k up, j down, K pageup, J pagedown " +
         paint("Exit", Color::Red, color) + ": Esc and q";
}

std::string reader_text(std::string_view key_line, std::string_view page_text) {
  std::string text;
  text.reserve(key_line.size() + 3 + page_text.size());
  text += key_line;
  text += " \n ";
  text += page_text;
  return text;
}

Area view_area(tui::Size size) {
  constexpr std::uint16_t kMaxWidth = 120;
  Area area{0, 0, size.cols, size.rows};
  if (area.width > kMaxWidth) {
    area.left = static_cast<std::uint16_t>((area.width - kMaxWidth) / 2);
    area.width = kMaxWidth;
  }
  return area;
}

std::size_t scroll_by(std::size_t position, long long n, std::size_t count, std::size_t height) {
  if (n < 0) {
    auto up = n == std::numeric_limits<long long>::min() ? std::numeric_limits<std::size_t>::max()
                                                         : static_cast<std::size_t>(-n);
    return position > up ? position - up : 0;
  }
  if (count <= height) return 0;
  return std::min(position + static_cast<std::size_t>(n), count - height);
}

std::optional<Thumb> scrollbar_thumb(std::size_t height, std::size_t position, std::size_t count) {
  if (count <= height) return std::nullopt;
  const std::size_t h = height, s = position, c = count;
  std::size_t top = h * s / c;
  if (s > 0 && h * s < c) top = 1;
  std::size_t bottom = top + h * h / c;
  if (h + s < c && h > 3) bottom = std::max(std::min(bottom, h - 2), top);
  return Thumb{top, bottom};
}

std::string render_frame(const FormattedText& lines, const Area& area, std::size_t position, const ReaderSkin& skin) {
  const std::size_t height = area.height;
  auto thumb = scrollbar_thumb(height, position, lines.size());
  const std::size_t line_width = thumb && area.width > 0 ? area.width - 1u : area.width;
  auto styled = [](const StyledChar& c) { return c.style.plain() ? c.glyph : c.style.sgr() + c.glyph + "\x1b[0m"; };
  const std::string track = thumb ? styled(skin.scrollbar_track) : std::string();
  const std::string knob = thumb ? styled(skin.scrollbar_thumb) : std::string();

  std::string out;
  out.reserve(height * (line_width + 48));
  for (std::size_t row = 0; row < height; ++row) {
    out += "\x1b[";
    out += std::to_string(area.top + row + 1);
    out += ';';
    out += std::to_string(area.left + 1);
    out += 'H';
    std::size_t used = 0;
    if (std::size_t index = position + row; index < lines.size()) {
      lines.append_line(index, out);
      used = lines.width(index);
    }
    if (used < line_width) out.append(line_width - used, ' ');
    if (thumb) out += row >= thumb->top && row <= thumb->bottom ? knob : track;
  }
  return out;
}

ReaderState::ReaderState(std::string_view text, const ReaderSkin& skin, tui::Size size)
    : text_(text), skin_(skin), area_(view_area(size)) {}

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
  text_ = {};
  owned_ = std::string();
  owned_ = make_text();
  text_ = owned_;
  position_ = 0;
}

void ReaderState::on_resize(tui::Size size) {
  Area area = view_area(size);
  if (area == area_) return;
  if (area.width != area_.width) position_ = 0;
  area_ = area;
}

std::string ReaderState::frame() { return render_frame(lines(), area_, position_, skin_); }

}  // namespace pressby
