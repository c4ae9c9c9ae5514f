/*
 * Turns terminal output into console calls. write() feeds bytes to the translator, which appends
 * operations to ops_, and execute() carries them out in order. Text, style, cursor visibility and
 * screen switches go straight to a call, while moves and clears first ask screen() for the present
 * position. attributes_, cursor_hidden_ and second_screen_ remember what was last requested, so a
 * screen switch can carry the look over and restore() knows what to undo.
 */
#include "sys/console/console_calls.hpp"

#include <algorithm>
#include <type_traits>

namespace pressby::sys {
namespace {

// std::clamp is undefined when high is below low, so high is raised first: a buffer of 0 columns
// gives the range 0 to -1, and the result is 0.
int clamp_to(int value, int low, int high) { return std::clamp(value, low, std::max(low, high)); }

// A negative count converted directly would become a huge size_t and blank far too much.
std::size_t cells(int count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }

}  // namespace

ConsoleCallWriter::ConsoleCallWriter(ConsoleCalls& calls, std::uint16_t default_attributes)
    : calls_(calls), defaults_(default_attributes), attributes_(default_attributes) {}

ConsoleResult ConsoleCallWriter::write(std::string_view bytes) {
  ops_.clear();
  translator_.feed(bytes, ops_);
  for (const ConsoleOp& op : ops_) {
    // The first failure ends the write: later operations are dropped, though the translator has
    // already consumed all the bytes.
    if (auto done = execute(op); !done) return done;
  }
  return {};
}

ConsoleResult ConsoleCallWriter::execute(const ConsoleOp& op) {
  using namespace console_op;
  if (const auto* text = std::get_if<Text>(&op)) return calls_.write_text(text->utf8);
  if (const auto* style = std::get_if<SetStyle>(&op)) {
    attributes_ = console_attributes(style->style, defaults_);
    return calls_.set_attributes(attributes_);
  }
  if (const auto* show = std::get_if<ShowCursor>(&op)) {
    // Recorded before the call, so restore() shows the cursor again even when hiding it reported a
    // failure.
    cursor_hidden_ = !show->visible;
    return calls_.show_cursor(show->visible);
  }
  if (const auto* second = std::get_if<SecondScreen>(&op)) {
    if (second->active == second_screen_) return {};
    if (auto done = calls_.use_second_screen(second->active); !done) return done;
    // Set only after the switch succeeded, so a failed one can be tried again.
    second_screen_ = second->active;
    // Colours and the cursor's visibility belong to a screen: the one now shown takes the present ones.
    if (auto done = calls_.set_attributes(attributes_); !done) return done;
    return calls_.show_cursor(!cursor_hidden_);
  }

  // The rest moves the cursor or clears around it, so it starts from where the cursor is.
  auto screen = calls_.screen();
  if (!screen) return std::unexpected(screen.error());
  const ConsoleScreen& s = *screen;
  const ConsoleCell at = s.cursor;
  const int last_column = s.buffer_columns - 1;
  return std::visit(
      [&](const auto& o) -> ConsoleResult {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, MoveRows>) {
          return calls_.set_cursor({at.column, clamp_to(at.row + o.rows, s.window_top, s.window_bottom)});
        } else if constexpr (std::is_same_v<T, MoveColumns>) {
          return calls_.set_cursor({clamp_to(at.column + o.columns, 0, last_column), at.row});
        } else if constexpr (std::is_same_v<T, ToColumn>) {
          return calls_.set_cursor({clamp_to(o.column, 0, last_column), at.row});
        } else if constexpr (std::is_same_v<T, ToCell>) {
          // Cells count from the window's corner, not the buffer's: with window_top 100, row 2 is
          // buffer row 102.
          return calls_.set_cursor({clamp_to(s.window_left + o.column, 0, last_column),
                                    clamp_to(s.window_top + o.row, s.window_top, s.window_bottom)});
        } else if constexpr (std::is_same_v<T, ClearLine>) {
          switch (o.part) {
            case ClearPart::ToEnd:
              return calls_.fill(at, cells(s.buffer_columns - at.column), attributes_);
            case ClearPart::ToStart:
              // The cursor's own cell is included: at column 10, 11 cells are cleared.
              return calls_.fill({0, at.row}, cells(at.column + 1), attributes_);
            case ClearPart::Whole:
              return calls_.fill({0, at.row}, cells(s.buffer_columns), attributes_);
          }
          return {};
        } else if constexpr (std::is_same_v<T, ClearScreen>) {
          // The screen is the part of the buffer the window shows.
          switch (o.part) {
            case ClearPart::ToEnd:
              return calls_.fill(
                  at, cells(s.buffer_columns - at.column + (s.window_bottom - at.row) * s.buffer_columns), attributes_);
            case ClearPart::ToStart:
              return calls_.fill({0, s.window_top}, cells((at.row - s.window_top) * s.buffer_columns + at.column + 1),
                                 attributes_);
            case ClearPart::Whole:
              return calls_.fill({0, s.window_top}, cells((s.window_bottom - s.window_top + 1) * s.buffer_columns),
                                 attributes_);
          }
          return {};
        } else {
          return {};
        }
      },
      op);
}

void ConsoleCallWriter::restore() noexcept {
  // The first screen comes back before the colours and cursor are set, because those belong to the
  // active screen. Failures are ignored so that the remaining steps still run.
  if (second_screen_) (void)calls_.use_second_screen(false);
  second_screen_ = false;
  (void)calls_.set_attributes(defaults_);
  attributes_ = defaults_;
  if (cursor_hidden_) (void)calls_.show_cursor(true);
  cursor_hidden_ = false;
}

}  // namespace pressby::sys
