/*
 * Sets the reader's look and turns formatted lines into the bytes of one screen. view_area gives
 * the rectangle to draw in, scroll_by moves the first visible line, and render_frame draws from
 * that line on, with the thumb where scrollbar_thumb puts it. No state is kept here: position,
 * line count and size come in with each call.
 */
#include "reader/frame.hpp"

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
    // Centres the capped area: 200 columns give left 40 and width 120.
    area.left = static_cast<std::uint16_t>((area.width - kMaxWidth) / 2);
    area.width = kMaxWidth;
  }
  return area;
}

std::size_t scroll_by(std::size_t position, long long n, std::size_t count, std::size_t height) {
  if (n < 0) {
    // The lowest long long has no positive counterpart, so negating it would overflow.
    auto up = n == std::numeric_limits<long long>::min() ? std::numeric_limits<std::size_t>::max()
                                                         : static_cast<std::size_t>(-n);
    return position > up ? position - up : 0;
  }
  // Also keeps count - height below from wrapping around.
  if (count <= height) return 0;
  return std::min(position + static_cast<std::size_t>(n), count - height);
}

std::optional<Thumb> scrollbar_thumb(std::size_t height, std::size_t position, std::size_t count) {
  if (count <= height) return std::nullopt;
  const std::size_t h = height, s = position, c = count;
  std::size_t top = h * s / c;
  // Once scrolled, the thumb leaves the top row: height 10, position 5 and 100 lines give 50 / 100
  // = 0, raised to 1.
  if (s > 0 && h * s < c) top = 1;
  std::size_t bottom = top + h * h / c;
  // Until the last line shows, the thumb stays off the bottom row: at position 85 of that example,
  // top is 8 and bottom drops from 9 to 8.
  if (h + s < c && h > 3) bottom = std::max(std::min(bottom, h - 2), top);
  return Thumb{top, bottom};
}

std::string render_frame(const FormattedText& lines, const Area& area, std::size_t position, const ReaderSkin& skin) {
  const std::size_t height = area.height;
  auto thumb = scrollbar_thumb(height, position, lines.size());
  // The scrollbar takes the last column.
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
    // Blanks overwrite what an earlier frame left on the row, as no erase sequence is sent.
    if (used < line_width) out.append(line_width - used, ' ');
    if (thumb) out += row >= thumb->top && row <= thumb->bottom ? knob : track;
  }
  return out;
}

}  // namespace pressby
