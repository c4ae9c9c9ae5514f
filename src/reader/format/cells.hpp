#pragma once
// Internal to the formatter (included only by src/reader/*.cpp): drawn characters before they become
// bytes, and the word wrap over them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "reader/format/work_budget.hpp"

namespace pressby {

// One drawn character: bytes that live in the source text, the skin or a literal.
struct Cell {
  const char* bytes;
  std::uint32_t length;
  std::uint8_t width;
  std::uint8_t style;   // index into the palette
  bool escape = false;  // an escape sequence of the text itself
};

inline constexpr std::string_view kSpace = " ";

inline Cell cell_of(std::string_view glyph, std::uint8_t width, std::uint8_t style) {
  return {glyph.data(), static_cast<std::uint32_t>(glyph.size()), width, style};
}

// Appends the cells of `text`; tabs become spaces up to the next multiple of four columns (counted
// from `column`, which advances), other controls take no room and are dropped, invalid UTF-8 shows as
// U+FFFD. Each character is work spent from the budget.
void add_cells(std::string_view text, std::uint8_t style, std::vector<Cell>& out, std::size_t& column,
               WorkBudget& budget);

std::size_t cells_width(std::span<const Cell> cells);

// Columns of one skin glyph (a bullet, a quote mark), at most 255.
std::uint8_t glyph_columns(std::string_view glyph);

inline bool is_space_cell(const Cell& c) { return c.length == 1 && c.bytes[0] == ' '; }

// A line of cells: [first, second).
using Range = std::pair<std::size_t, std::size_t>;

// Greedy word wrap of cells into lines no wider than `avail`: breaks at spaces, which are dropped
// at the break; a word longer than a line is cut. Leading blanks of the first line are kept. Each
// line is work spent from the budget.
void wrap_cells(std::span<const Cell> cells, std::size_t avail, std::vector<Range>& lines, WorkBudget& budget);

}  // namespace pressby
