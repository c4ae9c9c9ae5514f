#pragma once
// Internal to the formatter (included only by src/reader/*.cpp): a pipe table in three steps. Measure
// its cells, check that drawing it stays within a budget linear in its text, then draw it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "reader/blocks.hpp"
#include "reader/spans.hpp"
#include "reader/style.hpp"

namespace pressby {

class LineWriter;
class WorkBudget;

struct TableLayout {
  // The spans of each row's cells; the delimiter row has none.
  std::vector<std::vector<std::vector<Span>>> rows;
  // Columns each cell's text takes, per row, and the widest per column.
  std::vector<std::vector<std::size_t>> content;
  std::vector<std::size_t> widths;
  std::vector<Align> aligns;  // from the delimiter row's colons
  std::vector<bool> right;
  std::size_t columns = 0;
  // Columns the drawn table takes: borders, padding and the widest cells.
  std::size_t total = 0;
};

// The cells of the table's rows (`blocks` is one run of TableRow and TableDelimiter blocks) and their
// widths; `style` is the palette's first table style.
TableLayout measure_table(std::span<const Block> blocks, std::uint8_t style, WorkBudget& budget);

// Whether the cells of borders and padding the table takes stay within a budget linear in its text.
// One that would take far more (a huge cell widening thousands of short rows, a row of thousands of
// columns above short ones) is shown as its plain lines instead.
bool table_fits_budget(const TableLayout& layout, std::span<const Block> blocks, std::size_t width);

// Draws the table, each row wrapped at the writer's width, the whole moved right by `pad` columns.
void draw_table(const TableLayout& layout, std::span<const Block> blocks, std::uint8_t style, std::size_t pad,
                LineWriter& out, WorkBudget& budget);

}  // namespace pressby
