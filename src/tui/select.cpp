#include "tui/select.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/utf8.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "core/width.hpp"
#include "tui/waiting_keys.hpp"

namespace pressby::tui {
namespace {

// Splits at CR LF, LF or CR; always at least one part.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    parts.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Removes the last UTF-8 character.
void pop_character(std::string& text) {
  while (!text.empty()) {
    auto last = static_cast<unsigned char>(text.back());
    text.pop_back();
    if (!base::is_utf8_continuation(last)) break;
  }
}

// `first` before the first part and `rest` before the others, each part painted on its own so that
// every screen line ends with its colour reset.
void add_parts(std::vector<std::string>& lines, std::string first, std::string_view rest, std::string_view text,
               bool painted, bool color) {
  bool is_first = true;
  for (std::string_view part : split_lines(text)) {
    std::string line = is_first ? std::move(first) : std::string(rest);
    line += painted ? paint(part, Color::BrightCyan, color) : std::string(part);
    lines.push_back(std::move(line));
    is_first = false;
  }
}

// The option on one line: line breaks and tabs become blanks, and a text wider than `columns` is
// cut, ending with an ellipsis.
std::string fit_one_line(std::string_view text, std::size_t columns) {
  std::string flat;
  flat.reserve(text.size());
  bool first = true;
  for (std::string_view part : split_lines(text)) {
    if (!first) flat += ' ';
    flat += part;
    first = false;
  }
  std::replace(flat.begin(), flat.end(), '\t', ' ');

  std::size_t width = 0;
  std::size_t fits = 0;  // bytes that fit in columns - 1, leaving room for the ellipsis
  std::size_t i = 0;
  while (i < flat.size()) {
    const auto decoded = base::decode_utf8(flat, i);
    const std::size_t w = decoded ? code_point_width(decoded->code_point) : 1;
    const std::size_t used = decoded ? decoded->length : 1;
    if (width + w <= (columns > 0 ? columns - 1 : 0)) fits = i + used;
    width += w;
    i += used;
  }
  if (width <= columns) return flat;
  flat.resize(fits);
  return flat + "\u2026";
}

// The options at positions [from, to) of the narrowed list, the highlighted one marked ">"; "^" and
// "v" on the first and last row say that more options lie above or below. With `one_line_columns`,
// one line each, cut to that width. An option's mark (dim) stands before its text; the filter never sees it.
void add_options(std::vector<std::string>& lines, const SelectState& state, std::span<const std::string> marks,
                 std::size_t from, std::size_t to, bool color, std::size_t one_line_columns) {
  auto mark_of = [&](std::size_t option) {
    if (option >= marks.size() || marks[option].empty()) return std::string();
    return paint(marks[option], Color::Dim, color);
  };
  const auto& matches = state.matches();
  for (std::size_t position = from; position < to; ++position) {
    const std::string& option = state.options()[matches[position]];
    const bool highlighted = position == state.highlight();
    std::string marker;
    if (highlighted) {
      marker = paint(">", Color::BrightCyan, color);
    } else if (position == from && position > 0) {
      marker = "^";  // more options above
    } else if (position + 1 == to && to < matches.size()) {
      marker = "v";  // more options below
    } else {
      marker = " ";
    }
    const std::string mark = mark_of(matches[position]);
    if (one_line_columns > 0) {
      const std::size_t room = 2 + display_width(mark, kPromptWidth);
      std::string shown = fit_one_line(option, one_line_columns > room ? one_line_columns - room : 1);
      lines.push_back(marker + " " + mark + (highlighted ? paint(shown, Color::BrightCyan, color) : shown));
    } else {
      add_parts(lines, marker + " " + mark, "  ", option, highlighted, color);
    }
  }
}

// The end of `text` in at most `columns` columns: a text too wide starts with an ellipsis.
std::string tail_to_width(std::string_view text, std::size_t columns) {
  if (display_width(text, kPromptWidth) <= columns) return std::string(text);
  if (columns == 0) return {};
  std::vector<std::pair<std::size_t, std::size_t>> starts;  // byte offset and width of each character
  std::size_t total = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto decoded = base::decode_utf8(text, i);
    std::size_t w = decoded ? code_point_width(decoded->code_point) : 1;
    starts.emplace_back(i, w);
    total += w;
    i += decoded ? decoded->length : 1;
  }
  std::size_t cut = 0;
  while (cut < starts.size() && total > columns - 1) total -= starts[cut++].second;
  return "\u2026" + std::string(text.substr(cut < starts.size() ? starts[cut].first : text.size()));
}

}  // namespace

std::string lower_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto decoded = base::decode_utf8(text, i);
    if (!decoded) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    base::append_utf8(out, to_lower(decoded->code_point));
    i += decoded->length;
  }
  return out;
}

SelectState::SelectState(std::span<const std::string> options, std::size_t page_size)
    : page_size_(std::max<std::size_t>(page_size, 1)) {
  shown_.reserve(options.size());
  lowered_.reserve(options.size());
  for (const auto& option : options) {
    shown_.push_back(strip_controls(option));
    lowered_.push_back(lower_case(shown_.back()));
  }
  refilter();
}

std::optional<std::size_t> SelectState::chosen() const {
  if (status_ != SelectStatus::Chosen || matches_.empty()) return std::nullopt;
  return matches_[highlight_];
}

void SelectState::settle() {
  if (unfiltered_) refilter();
}

void SelectState::refilter() {
  unfiltered_ = false;
  matches_.clear();
  for (std::size_t i = 0; i < lowered_.size(); ++i) {
    if (lowered_[i].find(lowered_filter_) != std::string::npos) matches_.push_back(i);
  }
  // The highlight keeps its place in the narrowed list, or goes to its last option.
  move_to(matches_.empty() ? 0 : std::min(highlight_, matches_.size() - 1));
}

void SelectState::move_to(std::size_t position) {
  const std::size_t count = matches_.size();
  highlight_ = position;
  if (count == 0) {
    scroll_ = 0;
    return;
  }
  if (highlight_ < scroll_) scroll_ = highlight_;
  if (highlight_ >= scroll_ + page_size_) scroll_ = highlight_ + 1 - page_size_;
  // No empty rows at the bottom while earlier options are hidden above.
  if (scroll_ + page_size_ > count) scroll_ = count > page_size_ ? count - page_size_ : 0;
}

SelectStatus SelectState::on_key(const Key& key) { return on_keys(std::span(&key, 1)); }

SelectStatus SelectState::on_keys(std::span<const Key> keys) {
  for (const Key& key : keys) {
    if (status_ != SelectStatus::Active) break;
    apply(key);
  }
  settle();
  return status_;
}

void SelectState::apply(const Key& key) {
  // Typed characters only narrow the list, so filtering once after a run of them leaves the highlight
  // where filtering after each would. Every other key sees the options of the filter before it.
  if (key.code == KeyCode::Char) {
    filter_ += key.text;
    lowered_filter_ += lower_case(key.text);
    unfiltered_ = true;
    return;
  }
  settle();
  const std::size_t count = matches_.size();
  const std::size_t last = count == 0 ? 0 : count - 1;
  switch (key.code) {
    case KeyCode::Backspace:
      if (!filter_.empty()) {
        // Lower-casing maps each character to one character, so both lose their last one.
        pop_character(filter_);
        pop_character(lowered_filter_);
        refilter();
      }
      break;
    case KeyCode::Up:
      if (count > 0) move_to(highlight_ == 0 ? last : highlight_ - 1);
      break;
    case KeyCode::Down:
      if (count > 0) move_to(highlight_ == last ? 0 : highlight_ + 1);
      break;
    case KeyCode::PageUp:
      if (count > 0) move_to(highlight_ > page_size_ ? highlight_ - page_size_ : 0);
      break;
    case KeyCode::PageDown:
      if (count > 0) move_to(std::min(highlight_ + page_size_, last));
      break;
    case KeyCode::Home:
      if (count > 0) move_to(0);
      break;
    case KeyCode::End:
      if (count > 0) move_to(last);
      break;
    case KeyCode::Enter:
      if (count > 0) status_ = SelectStatus::Chosen;
      break;
    case KeyCode::Esc:
      status_ = SelectStatus::Cancelled;
      break;
    case KeyCode::CtrlC:
      status_ = SelectStatus::Interrupted;
      break;
    default:
      break;
  }
}

std::vector<std::string> render_select(const SelectState& state, const PromptText& text, bool color,
                                       std::size_t one_line_columns) {
  std::vector<std::string> lines;
  switch (state.status()) {
    case SelectStatus::Chosen: {
      std::string head = paint(">", Color::BrightGreen, color) + " " + std::string(text.question) + " ";
      add_parts(lines, std::move(head), "  ", state.options()[*state.chosen()], true, color);
      return lines;
    }
    case SelectStatus::Cancelled:
    case SelectStatus::Interrupted:
      lines.push_back(paint("?", Color::BrightGreen, color) + " " + std::string(text.question) + " " +
                      paint("<canceled>", Color::Red, color));
      return lines;
    case SelectStatus::Active:
      break;
  }

  lines.push_back(paint("?", Color::BrightGreen, color) + " " + std::string(text.question) + " " + state.filter());
  const std::size_t end = std::min(state.scroll() + state.page_size(), state.matches().size());
  add_options(lines, state, text.marks, state.scroll(), end, color, one_line_columns);
  lines.push_back(paint("[" + std::string(text.help) + "]", Color::BrightCyan, color));
  return lines;
}

std::vector<std::string> fit_select(const SelectState& state, const PromptText& text, bool color, Size screen) {
  const std::size_t columns = std::max<std::size_t>(screen.cols, 1);
  const std::size_t budget = std::max<std::size_t>(screen.rows, 1);
  auto rows_of = [&](const std::vector<std::string>& lines) {
    std::size_t rows = 0;
    for (const auto& line : lines) rows += screen_rows(line, columns);
    return rows;
  };
  // A frame that fills the screen could not be redrawn in place: one line per option then.
  auto lines = render_select(state, text, color);
  if (state.status() != SelectStatus::Active || rows_of(lines) < budget) return lines;
  lines = render_select(state, text, color, columns);
  if (rows_of(lines) < budget) return lines;

  // Too small even for that: every row counts, the question comes first, the highlighted option
  // next, then the options around it, and the help line last.
  lines.clear();
  const std::size_t question_rows = budget > 1 ? budget - 1 : 1;
  // One cell stays free at the end, so that the cursor after the filter stays on the question's rows.
  const std::size_t room = question_rows * columns - 1;
  std::string head = "? " + std::string(text.question) + " ";
  const std::string& filter = state.filter();
  const std::size_t head_width = display_width(head, kPromptWidth);
  const std::size_t filter_width = display_width(filter, kPromptWidth);
  std::string question;
  if (head_width + filter_width <= room) {
    question = head + filter;
  } else {
    // The question keeps at least half the room while the filter needs it; the filter keeps its end.
    const std::size_t head_room = std::min(head_width, std::max(room / 2, room - std::min(room, filter_width)));
    question = (head_width <= head_room ? head : fit_one_line(head, head_room)) +
               tail_to_width(filter, room - std::min(room, head_room));
  }
  if (question.starts_with('?')) question = paint("?", Color::BrightGreen, color) + question.substr(1);
  lines.push_back(std::move(question));

  std::size_t left = budget - std::min(budget, screen_rows(lines.front(), columns));
  const std::size_t end = std::min(state.scroll() + state.page_size(), state.matches().size());
  std::size_t from = state.scroll();
  std::size_t to = end;
  if (to - from > left) {
    // A window of the rows left that holds the highlight, as near the top as it can.
    from = std::max(from, state.highlight() + 1 > left ? state.highlight() + 1 - left : 0);
    to = std::min(end, from + left);
  }
  add_options(lines, state, text.marks, from, to, color, columns);
  left -= to - from;
  if (left > 0)
    lines.push_back(paint(fit_one_line("[" + std::string(text.help) + "]", columns), Color::BrightCyan, color));
  return lines;
}

std::expected<std::size_t, SelectError> run_select(std::span<const std::string> options, const PromptText& text,
                                                   bool color) {
  if (options.empty())
    return std::unexpected(SelectError{SelectFailure::NoOptions, "Available options can not be empty"});
  auto opened = TerminalSession::open();
  if (!opened) return std::unexpected(SelectError{SelectFailure::NoConsole, opened.error().description});
  TerminalSession& session = **opened;
  if (auto raw = session.enable_raw_mode(); !raw) {
    return std::unexpected(SelectError{SelectFailure::NoConsole, raw.error().description});
  }
  SelectState state(options);
  run_select_on(session, state, text, color);

  switch (state.status()) {
    case SelectStatus::Chosen:
      return *state.chosen();
    case SelectStatus::Interrupted:
      return std::unexpected(SelectError{SelectFailure::Interrupted, "Operation interrupted"});
    default:
      return std::unexpected(SelectError{SelectFailure::Cancelled, "Operation cancelled"});
  }
}

void run_select_on(Terminal& terminal, SelectState& state, const PromptText& text, bool color) {
  // The cursor stays visible and stands after the filter on the question line, where typed
  // characters appear.
  PromptFrame frame;
  auto draw = [&] {
    const Size size = terminal.size();
    const auto cursor = state.status() == SelectStatus::Active ? FrameCursor::AfterFirstLine : FrameCursor::BelowFrame;
    return terminal.write(frame.draw(fit_select(state, text, color, size), size, cursor));
  };

  std::vector<Key> batch;
  while (state.status() == SelectStatus::Active) {
    if (auto drawn = draw(); !drawn) {
      state.abandon();
      break;
    }
    // Every key already typed or pasted is applied before the next frame: a paste draws once.
    batch.clear();
    auto ended = read_waiting_keys(terminal, [&](Key&& key) {
      batch.push_back(std::move(key));
      return true;
    });
    state.on_keys(batch);
    if (!ended) {
      if (state.status() == SelectStatus::Active) state.abandon();
      break;
    }
    if (*ended && std::holds_alternative<SuspendEvent>(**ended)) {
      // The frame goes while the shell has the terminal; a new one is drawn where the cursor is
      // once the program is continued.
      if (auto erased = terminal.write(frame.erase()); !erased) {
        state.abandon();
        break;
      }
      frame.forget();
      terminal.suspend();
    }
    // A resize needs nothing more than the next frame, which compares the size with the last one's.
  }
  (void)draw();
}

}  // namespace pressby::tui
