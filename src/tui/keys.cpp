#include "tui/keys.hpp"

#include <optional>
#include <string_view>

#include "base/ascii.hpp"
#include "base/escapes.hpp"
#include "base/utf8.hpp"

namespace pressby::tui {
namespace {

using base::kEsc;

// Longer CSI sequences than this are garbage, not keys.
constexpr std::size_t kMaxSequence = 32;

Key key(KeyCode code, std::string text = {}) { return Key{code, std::move(text)}; }

// ESC [ params final: arrows, Home/End and the "~" forms.
// The final letters that both the CSI and the SS3 forms use for arrows, Home and End.
std::optional<KeyCode> cursor_key(char final) {
  switch (final) {
    case 'A':
      return KeyCode::Up;
    case 'B':
      return KeyCode::Down;
    case 'C':
      return KeyCode::Right;
    case 'D':
      return KeyCode::Left;
    case 'H':
      return KeyCode::Home;
    case 'F':
      return KeyCode::End;
    default:
      return std::nullopt;
  }
}

Key decode_csi(std::string_view seq) {
  std::string_view body = seq.substr(2, seq.size() - 3);
  char final = seq.back();
  if (auto code = cursor_key(final)) return key(*code);
  switch (final) {
    case '~': {
      int number = 0;
      for (char c : body) {
        if (!base::is_ascii_digit(c)) break;
        number = number * 10 + (c - '0');
        if (number > 1000) break;
      }
      switch (number) {
        case 1:
        case 7:
          return key(KeyCode::Home);
        case 4:
        case 8:
          return key(KeyCode::End);
        case 3:
          return key(KeyCode::Delete);
        case 5:
          return key(KeyCode::PageUp);
        case 6:
          return key(KeyCode::PageDown);
        default:
          return key(KeyCode::Unknown);
      }
    }
    default:
      return key(KeyCode::Unknown);
  }
}

// ESC O final: the application-mode forms of arrows, Home, End and keypad Enter.
Key decode_ss3(char final) {
  if (auto code = cursor_key(final)) return key(*code);
  return key(final == 'M' ? KeyCode::Enter : KeyCode::Unknown);
}

// Whether `next` may follow the bytes already in `partial` (overlongs, surrogates and values past
// U+10FFFF are refused at the second byte).
bool utf8_accepts(std::string_view partial, unsigned char next) {
  if (!base::is_utf8_continuation(next)) return false;
  return partial.size() != 1 || base::utf8_second_byte_range(static_cast<unsigned char>(partial[0])).contains(next);
}

Key single_byte_key(unsigned char c) {
  switch (c) {
    case '\r':
    case '\n':
      return key(KeyCode::Enter);
    case 0x7f:
    case 0x08:
      return key(KeyCode::Backspace);
    case '\t':
      return key(KeyCode::Tab);
    case 0x03:
      return key(KeyCode::CtrlC);
    case 0x1a:
      return key(KeyCode::CtrlZ);
    default:
      break;
  }
  if (base::is_ascii_printable(c)) return key(KeyCode::Char, std::string(1, static_cast<char>(c)));
  return key(KeyCode::Unknown);
}

}  // namespace

void KeyDecoder::feed(char byte, std::vector<Key>& out) {
  const auto c = static_cast<unsigned char>(byte);
  if (buffer_.empty()) {
    if (byte == kEsc || base::utf8_sequence_length(c) > 1) {
      buffer_.push_back(byte);
    } else {
      out.push_back(single_byte_key(c));
    }
    return;
  }

  if (buffer_[0] == kEsc) {
    if (buffer_.size() == 1) {
      if (byte == '[' || byte == 'O') {
        buffer_.push_back(byte);
        return;
      }
      // ESC and a printable character is that character with Alt held; the key counts, not the
      // modifier.
      buffer_.clear();
      if (base::is_ascii_printable(c)) {
        out.push_back(key(KeyCode::Char, std::string(1, byte)));
        return;
      }
      // ESC followed by anything else: the Esc key, then that byte on its own.
      out.push_back(key(KeyCode::Esc));
      feed(byte, out);
      return;
    }
    if (buffer_[1] == 'O') {
      buffer_.clear();
      out.push_back(decode_ss3(byte));
      return;
    }
    // CSI
    if (base::is_csi_final_byte(c)) {
      buffer_.push_back(byte);
      out.push_back(decode_csi(buffer_));
      buffer_.clear();
      return;
    }
    if (base::is_csi_body_byte(c) && buffer_.size() < kMaxSequence) {
      buffer_.push_back(byte);
      return;
    }
    // A broken sequence: drop it and read the byte afresh.
    buffer_.clear();
    out.push_back(key(KeyCode::Unknown));
    feed(byte, out);
    return;
  }

  // A UTF-8 character in progress.
  if (!utf8_accepts(buffer_, c)) {
    buffer_.clear();
    out.push_back(key(KeyCode::Unknown));
    feed(byte, out);
    return;
  }
  buffer_.push_back(byte);
  if (buffer_.size() == base::utf8_sequence_length(static_cast<unsigned char>(buffer_[0]))) {
    // U+0080..U+009F are C1 controls, not characters.
    out.push_back(base::is_c1_control_at(buffer_, 0) ? key(KeyCode::Unknown) : key(KeyCode::Char, std::move(buffer_)));
    buffer_.clear();
  }
}

void KeyDecoder::timeout(std::vector<Key>& out) {
  if (buffer_.empty()) return;
  out.push_back(buffer_ == std::string_view("\x1b") ? key(KeyCode::Esc) : key(KeyCode::Unknown));
  buffer_.clear();
}

}  // namespace pressby::tui
