/*
 * Parses terminal output into console operations and maps terminal colours to console attributes.
 * feed() runs a byte-by-byte state machine: plain text gathers in text_, and a finished CSI
 * sequence goes to csi(), which emits moves, clears and mode switches or passes colours on to
 * sgr(). The state, the parameters, the unfinished text and the style survive between calls, so a
 * sequence or character may be split across writes. console_attributes() later packs a style into
 * the word the console takes.
 */
#include "sys/console/vt_commands.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "base/ascii.hpp"
#include "base/escapes.hpp"
#include "base/utf8.hpp"

namespace pressby::sys {
namespace {

using base::kEsc;

// Longer parameter lists than this are not the program's; the sequence is read to its end and dropped.
constexpr std::size_t kMaxParameters = 64;

// The parameters of a CSI sequence: missing ones (an empty field) are nullopt; ':' separates like ';'.
std::vector<std::optional<int>> numbers(std::string_view text) {
  // "1;;31" gives 1, nullopt, 31. Empty text still gives one nullopt, so the list has at least one
  // entry.
  std::vector<std::optional<int>> out;
  std::optional<int> current;
  for (char c : text) {
    if (c == ';' || c == ':') {
      out.push_back(current);
      current.reset();
    } else if (base::is_ascii_digit(c)) {
      int value = current.value_or(0);
      // Digits stop counting once the value exceeds 100000, so the largest result is 1000009 and
      // int cannot overflow.
      current = value > 100000 ? value : value * 10 + (c - '0');
    }
  }
  out.push_back(current);
  return out;
}

// A count that 0 or nothing means 1 of, as cursor moves read it.
int count_at(const std::vector<std::optional<int>>& list, std::size_t index) {
  if (index >= list.size() || !list[index] || *list[index] == 0) return 1;
  // The cap leaves room to add the count to a cursor position without overflow.
  return std::min(*list[index], std::numeric_limits<int>::max() / 2);
}

ClearPart clear_part(const std::vector<std::optional<int>>& list) {
  // A missing parameter reads as 0, which clears to the end; 3 is treated like 2.
  switch (list.empty() ? 0 : list[0].value_or(0)) {
    case 1:
      return ClearPart::ToStart;
    case 2:
    case 3:
      return ClearPart::Whole;
    default:
      return ClearPart::ToEnd;
  }
}

struct Rgb {
  int r, g, b;
};

// The sixteen console colours as a console shows them by default.
constexpr std::array<Rgb, 16> kConsolePalette{{{0, 0, 0},
                                               {128, 0, 0},
                                               {0, 128, 0},
                                               {128, 128, 0},
                                               {0, 0, 128},
                                               {128, 0, 128},
                                               {0, 128, 128},
                                               {192, 192, 192},
                                               {128, 128, 128},
                                               {255, 0, 0},
                                               {0, 255, 0},
                                               {255, 255, 0},
                                               {0, 0, 255},
                                               {255, 0, 255},
                                               {0, 255, 255},
                                               {255, 255, 255}}};

// Index of the palette entry with the smallest squared distance; on a tie the lower index stays,
// since only a strictly smaller distance replaces it. For example 255,95,0 is 9025 away from
// bright red and 17218 from 128,128,0, so it becomes 9.
std::uint8_t nearest_rgb(Rgb colour) {
  std::uint8_t best = 0;
  long best_distance = std::numeric_limits<long>::max();
  for (std::size_t i = 0; i < kConsolePalette.size(); ++i) {
    const Rgb& p = kConsolePalette[i];
    const long dr = colour.r - p.r, dg = colour.g - p.g, db = colour.b - p.b;
    const long distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best_distance = distance;
      best = static_cast<std::uint8_t>(i);
    }
  }
  return best;
}

// Colour numbers in escape-sequence order (red is bit 0) as the console numbers them (red is bit 2).
std::uint16_t console_color_bits(std::uint8_t colour) {
  // Swaps bits 0 and 2 and keeps green and intensity: red 1 becomes 4, and bright yellow 11
  // becomes 14.
  return static_cast<std::uint16_t>(((colour & 1) ? 4 : 0) | (colour & 2) | ((colour & 4) ? 1 : 0) | (colour & 8));
}

}  // namespace

void VtTranslator::flush_text(std::vector<ConsoleOp>& out) {
  if (text_.empty()) return;
  out.push_back(console_op::Text{std::move(text_)});
  // A moved-from string has an unspecified value, so it is emptied explicitly before new text
  // gathers.
  text_.clear();
}

void VtTranslator::feed(std::string_view bytes, std::vector<ConsoleOp>& out) {
  for (char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    switch (state_) {
      case State::Ground:
        if (byte == kEsc) {
          // Text before the escape goes out first, so it is drawn before the sequence moves the
          // cursor or changes the style.
          flush_text(out);
          state_ = State::Escape;
        } else if (!base::is_ascii_control(c)) {
          text_.push_back(byte);
        } else if (byte == '\r' || byte == '\n' || byte == '\t' || byte == '\b') {
          text_.push_back(byte);
        }
        // Other controls (a bell, DEL) would be drawn as symbols by the console: dropped.
        break;
      case State::Escape:
        if (byte == '[') {
          parameters_.clear();
          state_ = State::Csi;
        } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') {
          state_ = State::String;  // a title, a device control string: read to its end, ignored
        } else if (byte == kEsc || base::is_intermediate_byte(c)) {
          // Another escape, or an intermediate byte (a character-set choice): the final byte follows.
        } else {
          // This byte ends a short sequence such as ESC 7; it is dropped, not drawn.
          state_ = State::Ground;
        }
        break;
      case State::Csi:
        if (base::is_csi_final_byte(c)) {
          csi(byte, out);
          state_ = State::Ground;
        } else if (base::is_csi_body_byte(c)) {
          // Stores up to kMaxParameters + 1 bytes, so csi() can tell a list that is too long from
          // one that just fits.
          if (parameters_.size() <= kMaxParameters) parameters_.push_back(byte);
        } else if (byte == kEsc) {
          state_ = State::Escape;  // a sequence cut short by another
        } else {
          state_ = State::Ground;
        }
        break;
      case State::String:
        if (byte == '\a') state_ = State::Ground;
        // An escape may start the two-byte terminator ESC \, so the next byte decides whether the
        // string ends.
        if (byte == kEsc) state_ = State::StringEscape;
        break;
      case State::StringEscape:
        state_ = byte == '\\' ? State::Ground : State::String;
        break;
    }
  }
  // A character cut at the end of this write waits for the rest of its bytes.
  if (state_ == State::Ground && !text_.empty()) {
    // With the two bytes of "é" split over two writes, 0xC3 stays in text_ until 0xA9 arrives.
    // Outside Ground there is nothing to hold back, as the escape flushed the text.
    const std::size_t whole = base::complete_utf8_prefix(text_);
    if (whole > 0) {
      out.push_back(console_op::Text{text_.substr(0, whole)});
      text_.erase(0, whole);
    }
  }
}

// Emits the operations of one complete sequence, whose final byte is `final`; an unsupported one
// emits nothing.
void VtTranslator::csi(char final, std::vector<ConsoleOp>& out) {
  if (parameters_.size() > kMaxParameters) return;
  const bool is_private = !parameters_.empty() && parameters_[0] == '?';
  std::string_view body(parameters_);
  if (is_private) body.remove_prefix(1);
  // Intermediate bytes or other private markers make a sequence the program never writes.
  if (std::any_of(body.begin(), body.end(), [](char c) { return !base::is_ascii_digit(c) && c != ':' && c != ';'; }))
    return;
  const auto list = numbers(body);

  if (is_private) {
    if (final != 'h' && final != 'l') return;
    // One sequence may name several modes, handled in order: "?1049;25h" switches to the second
    // screen, then shows the cursor.
    for (const auto& mode : list) {
      if (!mode) continue;
      if (*mode == 25) out.push_back(console_op::ShowCursor{final == 'h'});
      if (*mode == 1049 || *mode == 1047 || *mode == 47) out.push_back(console_op::SecondScreen{final == 'h'});
    }
    return;
  }
  switch (final) {
    case 'A':
      out.push_back(console_op::MoveRows{-count_at(list, 0)});
      break;
    case 'B':
      out.push_back(console_op::MoveRows{count_at(list, 0)});
      break;
    case 'C':
      out.push_back(console_op::MoveColumns{count_at(list, 0)});
      break;
    case 'D':
      out.push_back(console_op::MoveColumns{-count_at(list, 0)});
      break;
    case 'G':
    case '`':
      out.push_back(console_op::ToColumn{count_at(list, 0) - 1});
      break;
    case 'H':
    case 'f':
      // The sequence counts row and column from 1, the operation from 0: "3;10" becomes 2 and 9,
      // and no parameters means the top left cell.
      out.push_back(console_op::ToCell{count_at(list, 0) - 1, count_at(list, 1) - 1});
      break;
    case 'J':
      out.push_back(console_op::ClearScreen{clear_part(list)});
      break;
    case 'K':
      out.push_back(console_op::ClearLine{clear_part(list)});
      break;
    case 'm':
      sgr(out);
      break;
    default:
      break;
  }
}

// Applies the codes from left to right to style_, which lasts between sequences, then emits the
// complete resulting style once. Unknown codes are skipped one at a time.
void VtTranslator::sgr(std::vector<ConsoleOp>& out) {
  const auto list = numbers(parameters_);
  TextStyle& s = style_;
  // An extended colour: 5;index or 2;r;g;b after 38 or 48. Returns how many parameters it took.
  auto extended = [&](std::size_t at, std::optional<std::uint8_t>& target) -> std::size_t {
    // The returned count runs to the end of the list here, so the caller's loop stops and the
    // target colour stays unchanged.
    if (at + 1 >= list.size()) return list.size() - at;
    const int kind = list[at + 1].value_or(-1);
    if (kind == 5 && at + 2 < list.size()) {
      // In "38;5;196;1" this takes three parameters, so the loop goes on at the 1 and sets bold
      // rather than reading 5 and 196 as codes.
      target = nearest_console_color(list[at + 2].value_or(0));
      return 3;
    }
    if (kind == 2 && at + 4 < list.size()) {
      auto channel = [&](std::size_t i) { return std::clamp(list[i].value_or(0), 0, 255); };
      target = nearest_rgb(Rgb{channel(at + 2), channel(at + 3), channel(at + 4)});
      return 5;
    }
    return list.size() - at;  // malformed: the rest cannot be read reliably
  };
  for (std::size_t i = 0; i < list.size();) {
    // A missing code counts as 0, so a bare ESC[m resets the style.
    const int code = list[i].value_or(0);
    std::size_t used = 1;
    if (code == 0) {
      s = TextStyle{};
    } else if (code == 1) {
      s.bold = true;
    } else if (code == 2) {
      s.dim = true;
    } else if (code == 4) {
      s.underline = true;
    } else if (code == 7) {
      s.reverse = true;
    } else if (code == 22) {
      // Bold and dim share one code that ends them both.
      s.bold = s.dim = false;
    } else if (code == 24) {
      s.underline = false;
    } else if (code == 27) {
      s.reverse = false;
    } else if (code >= 30 && code <= 37) {
      s.foreground = static_cast<std::uint8_t>(code - 30);
    } else if (code == 38) {
      used = extended(i, s.foreground);
    } else if (code == 39) {
      s.foreground.reset();
    } else if (code >= 40 && code <= 47) {
      s.background = static_cast<std::uint8_t>(code - 40);
    } else if (code == 48) {
      used = extended(i, s.background);
    } else if (code == 49) {
      s.background.reset();
    } else if (code >= 90 && code <= 97) {
      // The bright colours follow the eight plain ones: 90 becomes 8 and 97 becomes 15.
      s.foreground = static_cast<std::uint8_t>(code - 90 + 8);
    } else if (code >= 100 && code <= 107) {
      s.background = static_cast<std::uint8_t>(code - 100 + 8);
    }
    // `used` is at least 1, also after a malformed colour, so the loop always advances.
    i += used;
  }
  out.push_back(console_op::SetStyle{s});
}

std::uint8_t nearest_console_color(int palette_index) {
  // An index outside the 256-colour palette falls back to light grey.
  if (palette_index < 0 || palette_index > 255) return 7;
  if (palette_index < 16) return static_cast<std::uint8_t>(palette_index);
  if (palette_index >= 232) {
    // The last 24 indexes are a grey ramp in steps of 10: 232 is 8, 244 is 128 and 255 is 238.
    const int grey = 8 + 10 * (palette_index - 232);
    return nearest_rgb(Rgb{grey, grey, grey});
  }
  constexpr std::array<int, 6> kLevels{0, 95, 135, 175, 215, 255};
  // Indexes 16 to 231 form a 6 by 6 by 6 cube, red changing slowest. For 208, cube is 192, giving
  // levels 5, 2 and 0, so 255,135,0, whose nearest console colour is 11.
  const int cube = palette_index - 16;
  return nearest_rgb(Rgb{kLevels[cube / 36], kLevels[(cube / 6) % 6], kLevels[cube % 6]});
}

// Foreground goes in the low four bits, background in the next four, each taken from `defaults`
// when the style sets none. With defaults 0x07, bold red is 4 with intensity, so 0x0C; reversed,
// it is 0xC0.
std::uint16_t console_attributes(const TextStyle& style, std::uint16_t defaults) {
  constexpr std::uint16_t kIntensity = 0x8;
  constexpr std::uint16_t kUnderscore = 0x8000;
  std::uint16_t fg = style.foreground ? console_color_bits(*style.foreground) : (defaults & 0xf);
  std::uint16_t bg = style.background ? console_color_bits(*style.background) : ((defaults >> 4) & 0xf);
  if (style.bold) fg |= kIntensity;
  // Runs after bold, so the two together cancel on a plain colour: red 0x4 becomes 0xC and then
  // 0x4 again.
  if (style.dim) {
    // Bright colours lose their intensity; the plain light grey becomes the dark one.
    if (fg & kIntensity) {
      fg &= static_cast<std::uint16_t>(~kIntensity);
    } else if (fg == 0x7) {
      fg = kIntensity;
    }
  }
  // Swapping comes after bold and dim, so the adjusted text colour is the one that becomes the
  // background.
  if (style.reverse) std::swap(fg, bg);
  std::uint16_t word = static_cast<std::uint16_t>(fg | (bg << 4));
  if (style.underline) word |= kUnderscore;
  return word;
}

}  // namespace pressby::sys
