#include "reader/format/line_writer.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace pressby {

namespace {

constexpr std::string_view kReset = "\x1b[0m";
// What the fields of a line can hold: 16 million chunks, offsets up to 16 MiB in a chunk (a line
// longer than a chunk takes one of its own, at offset 0), and a lead up to 32,767 blanks (no more
// than half of the widest possible line is ever a lead).
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << 24) - 1;
constexpr std::uint64_t kLeadMask = (std::uint64_t{1} << 15) - 1;

}  // namespace

void FormattedText::append_line(std::size_t i, std::string& out) const {
  const Line& line = lines_[i];
  out.append(line.lead, ' ');
  if (line.length > 0) out.append(chunks_[line.chunk], line.offset, line.length);
  out.append(line.fill, ' ');
  if (line.styled) out += kReset;
}

std::size_t FormattedText::memory_bytes() const {
  std::size_t bytes = chunks_.capacity() * sizeof(std::string) + lines_.capacity() * sizeof(Line);
  for (const std::string& chunk : chunks_) bytes += chunk.capacity();
  return bytes;
}

void LineWriter::store(FormattedText::Line& line) {
  line.length = static_cast<std::uint32_t>(line_.size());
  if (line_.empty()) return;
  auto& chunks = out_.chunks_;
  // A chunk past a mebibyte takes no more lines, so every offset stays below one.
  if (chunks.empty() || chunks.back().size() >= kChunkBytes ||
      chunks.back().size() + line_.size() > chunks.back().capacity()) {
    chunks.emplace_back().reserve(std::max(kChunkBytes, line_.size()));
  }
  line.chunk = (chunks.size() - 1) & kFieldMask;
  line.offset = chunks.back().size() & kFieldMask;
  chunks.back() += line_;
}

void LineWriter::emit(std::span<const Cell> prefix, std::span<const Cell> content, std::size_t pad, std::size_t fill_to,
                      std::uint8_t fill_style) {
  budget_.spend(1 + prefix.size() + content.size());
  std::string& buf = line_;
  buf.clear();
  std::size_t width = pad;
  std::uint8_t current = 0;
  bool open = false;  // a style of ours or a sequence of the text may still be in force
  auto switch_to = [&](std::uint8_t style) {
    if (palette_.canonical(style) == current) return;
    const std::string& sgr = palette_.sgr(style);
    if (sgr.empty()) {
      if (open) buf += kReset;
      open = false;
    } else {
      buf += sgr;
      open = true;
    }
    current = palette_.canonical(style);
  };
  auto put = [&](const Cell& c) {
    if (c.escape) {
      open = true;
    } else {
      switch_to(c.style);
    }
    buf.append(c.bytes, c.length);
    width += c.width;
  };
  for (const Cell& c : prefix) put(c);
  const std::size_t content_start = width;
  for (const Cell& c : content) put(c);
  // Blanks up to `fill_to` columns of content, within the line: counted, drawn by append_line.
  std::size_t fill = 0;
  if (const std::size_t drawn = width - content_start; drawn < fill_to && width < width_) {
    fill = std::min(fill_to - drawn, width_ - width);
    switch_to(fill_style);
    width += fill;
  }
  FormattedText::Line line;
  line.lead = std::min<std::uint64_t>(pad, kLeadMask) & kLeadMask;
  line.styled = open;
  line.width = static_cast<std::uint16_t>(std::min<std::size_t>(width, 0xffff));
  line.fill = static_cast<std::uint16_t>(fill);
  store(line);
  out_.lines_.push_back(line);
}

void LineWriter::blank_line() { out_.lines_.emplace_back(); }

void LineWriter::repeat_line(std::size_t i) { out_.lines_.push_back(out_.lines_[i]); }

FormattedText LineWriter::finish(bool interrupted) {
  auto& lines = out_.lines_;
  if (!out_.chunks_.empty()) out_.chunks_.back().shrink_to_fit();
  if (lines.capacity() > lines.size() + lines.size() / 2) lines.shrink_to_fit();
  out_.interrupted_ = interrupted;
  return std::move(out_);
}

}  // namespace pressby
