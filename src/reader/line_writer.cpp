/*
 * Builds lines as bytes: emit appends to one shared buffer and records each line's offset, length
 * and width, blank and repeated lines add only a record, and finish moves the result out, so it
 * comes last.
 */
#include "reader/line_writer.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace pressby {

namespace {

constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

void LineWriter::emit(std::span<const Cell> prefix, std::span<const Cell> content, std::size_t pad, std::size_t fill_to,
                      std::uint8_t fill_style) {
  // Spent before any byte is appended, so an exception here leaves no partial line.
  budget_.spend(1 + prefix.size() + content.size());
  std::string& buf = out_.bytes_;
  std::size_t offset = buf.size();
  std::size_t width = pad;
  buf.append(pad, ' ');
  std::uint8_t current = 0;
  bool open = false;  // a style of ours or a sequence of the text may still be in force
  auto put = [&](const Cell& c) {
    if (c.escape) {
      // `current` stays as it was, so the text's own colour lasts until the style changes or the
      // line ends.
      open = true;
    } else if (palette_.canonical(c.style) != current) {
      const std::string& sgr = palette_.sgr(c.style);
      if (sgr.empty()) {
        if (open) buf += kReset;
        open = false;
      } else {
        buf += sgr;
        open = true;
      }
      current = palette_.canonical(c.style);
    }
    buf.append(c.bytes, c.length);
    width += c.width;
  };
  for (const Cell& c : prefix) put(c);
  // Pad and prefix don't count towards `fill_to`: content 4 wide with `fill_to` 10 gets 6 blanks,
  // fewer if `width_` is reached first.
  std::size_t content_start = width;
  for (const Cell& c : content) put(c);
  while (width - content_start < fill_to && width < width_) put(cell_of(kSpace, 1, fill_style));
  if (open) buf += kReset;
  out_.lines_.push_back({offset, static_cast<std::uint32_t>(buf.size() - offset),
                         static_cast<std::uint16_t>(std::min<std::size_t>(width, 0xffff))});
}

void LineWriter::blank_line() { out_.lines_.push_back({out_.bytes_.size(), 0, 0}); }

void LineWriter::repeat_line(std::size_t i) { out_.lines_.push_back(out_.lines_[i]); }

FormattedText LineWriter::finish(bool interrupted) {
  std::string& bytes = out_.bytes_;
  auto& lines = out_.lines_;
  // 1000 bytes in a capacity of 1500 stay put; from 1501 on a shrink is requested.
  if (bytes.capacity() > bytes.size() + bytes.size() / 2) bytes.shrink_to_fit();
  if (lines.capacity() > lines.size() + lines.size() / 2) lines.shrink_to_fit();
  out_.interrupted_ = interrupted;
  return std::move(out_);
}

}  // namespace pressby
