#include "tui/select.hpp"

#include <algorithm>
#include <string>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "core/width.hpp"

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
    if ((last & 0xc0) != 0x80) break;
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
std::string one_line(std::string_view text, std::size_t columns) {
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
    const auto decoded = decode_utf8(flat, i);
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

}  // namespace

std::string lower_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto decoded = decode_utf8(text, i);
    if (!decoded) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    append_utf8(out, to_lower(decoded->code_point));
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

void SelectState::refilter() {
  const std::string needle = lower_case(filter_);
  matches_.clear();
  for (std::size_t i = 0; i < lowered_.size(); ++i) {
    if (lowered_[i].find(needle) != std::string::npos) matches_.push_back(i);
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

SelectStatus SelectState::on_key(const Key& key) {
  if (status_ != SelectStatus::Active) return status_;
  const std::size_t count = matches_.size();
  const std::size_t last = count == 0 ? 0 : count - 1;
  switch (key.code) {
    case KeyCode::Char:
      filter_ += key.text;
      refilter();
      break;
    case KeyCode::Backspace:
      if (!filter_.empty()) {
        pop_character(filter_);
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
  return status_;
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
  auto mark_of = [&](std::size_t option) {
    if (option >= text.marks.size() || text.marks[option].empty()) return std::string();
    return paint(text.marks[option], Color::Dim, color);
  };
  const auto& matches = state.matches();
  const std::size_t end = std::min(state.scroll() + state.page_size(), matches.size());
  for (std::size_t position = state.scroll(); position < end; ++position) {
    const std::string& option = state.options()[matches[position]];
    const bool highlighted = position == state.highlight();
    std::string marker;
    if (highlighted) {
      marker = paint(">", Color::BrightCyan, color);
    } else if (position == state.scroll() && position > 0) {
      marker = "^";  // more options above
    } else if (position + 1 == end && end < matches.size()) {
      marker = "v";  // more options below
    } else {
      marker = " ";
    }
    const std::string mark = mark_of(matches[position]);
    if (one_line_columns > 0) {
      const std::size_t room = 2 + display_width(mark, kPromptWidth);
      std::string shown = one_line(option, one_line_columns > room ? one_line_columns - room : 1);
      lines.push_back(marker + " " + mark + (highlighted ? paint(shown, Color::BrightCyan, color) : shown));
    } else {
      add_parts(lines, marker + " " + mark, "  ", option, highlighted, color);
    }
  }
  lines.push_back(paint("[" + std::string(text.help) + "]", Color::BrightCyan, color));
  return lines;
}

std::size_t screen_rows(std::string_view line, std::size_t columns) {
  if (columns == 0) return 1;
  const std::size_t width = display_width(line, kPromptWidth);
  return width == 0 ? 1 : (width + columns - 1) / columns;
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
  // The cursor stays visible and stands after the filter on the question line, where typed
  // characters appear.
  SelectState state(options);
  bool has_frame = false;
  std::size_t cursor_row = 0;  // the row of the cursor, counted from the frame's first row
  auto draw = [&] {
    std::string frame;
    if (has_frame) {
      // Back to the first column of the previous frame's first row, and clear everything below.
      frame += '\r';
      if (cursor_row > 0) frame += "\x1b[" + std::to_string(cursor_row) + "A";
      frame += "\x1b[J";
    }
    has_frame = true;
    const Size size = session.size();
    auto lines = render_select(state, text, color);
    auto count_rows = [&] {
      std::size_t rows = 0;
      for (const auto& line : lines) rows += screen_rows(line, size.cols);
      return rows;
    };
    std::size_t rows = count_rows();
    // A frame taller than the screen could not be redrawn in place: one line per option then.
    if (rows >= size.rows && state.status() == SelectStatus::Active) {
      lines = render_select(state, text, color, size.cols);
      rows = count_rows();
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) frame += "\r\n";
      frame += lines[i];
    }
    if (state.status() != SelectStatus::Active) {
      frame += "\r\n";
      cursor_row = 0;
    } else {
      // From the end of the last row up to the column after the question line's text.
      const std::size_t columns = std::max<std::size_t>(size.cols, 1);
      const std::size_t at = display_width(lines.front(), kPromptWidth);
      cursor_row = std::min(at / columns, rows - 1);
      if (rows - 1 > cursor_row) frame += "\x1b[" + std::to_string(rows - 1 - cursor_row) + "A";
      frame += '\r';
      if (at % columns > 0) frame += "\x1b[" + std::to_string(at % columns) + "C";
    }
    return session.write(frame);
  };

  while (state.status() == SelectStatus::Active) {
    if (auto drawn = draw(); !drawn) {
      state.abandon();
      break;
    }
    auto event = session.read_event();
    if (!event) {
      state.abandon();
      break;
    }
    if (const Key* key = std::get_if<Key>(&*event)) state.on_key(*key);
  }
  (void)draw();

  switch (state.status()) {
    case SelectStatus::Chosen:
      return *state.chosen();
    case SelectStatus::Interrupted:
      return std::unexpected(SelectError{SelectFailure::Interrupted, "Operation interrupted"});
    default:
      return std::unexpected(SelectError{SelectFailure::Cancelled, "Operation cancelled"});
  }
}

}  // namespace pressby::tui
