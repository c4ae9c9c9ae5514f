#pragma once
// Internal to the formatter (included only by src/reader/*.cpp): drawn cells to the bytes and line
// index of a FormattedText.

#include <cstddef>
#include <cstdint>
#include <span>

#include "reader/format.hpp"
#include "reader/format/cells.hpp"
#include "reader/format/palette.hpp"
#include "reader/format/work_budget.hpp"

namespace pressby {

class LineWriter {
 public:
  LineWriter(const Palette& palette, std::uint16_t width, WorkBudget& budget)
      : palette_(palette), width_(width), budget_(budget) {}

  std::uint16_t width() const { return width_; }
  std::size_t size() const { return out_.lines_.size(); }
  // Room for this many lines (a text has at least one per block).
  void reserve_lines(std::size_t lines) { out_.lines_.reserve(lines); }

  // One output line: `pad` blanks, prefix, content, then blanks in `fill_style` up to `fill_to` columns
  // of content. Styles switch only where they change; a styled line ends with a reset. The blanks
  // before and after are counted in the line, not stored.
  void emit(std::span<const Cell> prefix, std::span<const Cell> content, std::size_t pad, std::size_t fill_to,
            std::uint8_t fill_style);
  void blank_line();
  // Another line with the same bytes as line i.
  void repeat_line(std::size_t i);

  // The text written so far, with the slack of its line list and last chunk given back.
  FormattedText finish(bool interrupted);

 private:
  const Palette& palette_;
  std::uint16_t width_;
  WorkBudget& budget_;
  // Moves the bytes of the line being built into the last chunk, or a new one when it is full.
  void store(FormattedText::Line& line);

  FormattedText out_;
  std::string line_;  // the line being built
};

}  // namespace pressby
