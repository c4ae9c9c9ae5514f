/*
 * Decides on colour and makes foreign text fit for a terminal. The cleaning functions build on
 * each other: clean_line repairs the bytes with to_valid_utf8, passes them through one_line, which
 * strips controls and folds line breaks, and then collapses the blanks. Each step relies on the
 * one before, and none keeps state between calls.
 */
#include "core/text.hpp"

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace pressby {

bool decide_color(const Env& env, bool stdout_is_tty) {
  // Tested first, so it wins over NO_COLOR. Any value but "0" forces colour, even an empty one.
  if (auto force = env.get("CLICOLOR_FORCE"); force && *force != "0") return true;
  if (env.has("NO_COLOR")) return false;
  if (auto clicolor = env.get("CLICOLOR"); clicolor && *clicolor == "0") return false;
  return stdout_is_tty;
}

// The closing code resets every attribute, so painting a text that already holds painted parts
// loses the outer colour after the first inner reset.
std::string paint(std::string_view text, Color color, bool on) {
  if (!on) return std::string(text);
  return fmt::format("\x1b[{}m{}\x1b[0m", static_cast<int>(color), text);
}

std::string strip_controls(std::string_view text) {
  std::string out;
  append_without_controls(out, text);
  return out;
}

// `text` must not view into `out`: the reserve may move the buffer it points to.
void append_without_controls(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (base::is_ascii_control(c) && c != '\t' && c != '\n' && c != '\r') continue;
    if (base::is_c1_control_at(text, i)) {
      // A C1 control takes two bytes in UTF-8, such as C2 9B. This step passes the first and the
      // loop's own the second.
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(c));
  }
}

namespace {

enum class OneLineClass { Keep, Break, Drop };

// What one_line does with the character at text[i]; `length` gets its length in bytes.
OneLineClass classify_for_one_line(std::string_view text, std::size_t i, std::size_t& length) {
  length = 1;
  // Past the end this reads as 0, which matches no case below, so a sequence cut off at the end is
  // kept as it is.
  auto byte = [&](std::size_t k) -> unsigned char {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
  };
  const unsigned char c = byte(0);
  if (c == '\t' || c == '\n' || c == '\r') return OneLineClass::Break;
  if (c == 0xd8 && byte(1) == 0x9c) {  // U+061C ARABIC LETTER MARK
    length = 2;
    return OneLineClass::Drop;
  }
  // The characters still to be tested all start with E2. Others are kept byte by byte, which
  // copies a longer character whole over several calls.
  if (c != 0xe2) return OneLineClass::Keep;
  const unsigned char b1 = byte(1), b2 = byte(2);
  if (b1 == 0x80 && (b2 == 0xa8 || b2 == 0xa9)) {  // U+2028, U+2029 line and paragraph separators
    length = 3;
    return OneLineClass::Break;
  }
  // U+200E, U+200F marks; U+202A..U+202E embeddings and overrides; U+2066..U+2069 isolates.
  if ((b1 == 0x80 && (b2 == 0x8e || b2 == 0x8f || (b2 >= 0xaa && b2 <= 0xae))) ||
      (b1 == 0x81 && b2 >= 0xa6 && b2 <= 0xa9)) {
    length = 3;
    return OneLineClass::Drop;
  }
  return OneLineClass::Keep;
}

}  // namespace

std::string one_line(std::string_view text) {
  const std::string clean = strip_controls(text);
  std::string out;
  out.reserve(clean.size());
  bool in_break = false;  // the last character written is the blank of a run of breaks
  for (std::size_t i = 0; i < clean.size();) {
    std::size_t length = 1;
    switch (classify_for_one_line(clean, i, length)) {
      case OneLineClass::Break:
        if (!in_break) out.push_back(' ');
        in_break = true;
        break;
      // in_break stays as it was, so a newline, U+200E and another newline still give one blank.
      case OneLineClass::Drop:
        break;
      case OneLineClass::Keep:
        out.append(clean, i, length);
        in_break = false;
        break;
    }
    i += length;
  }
  return out;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      // ASCII run.
      std::size_t j = i + 1;
      while (j < n && s[j] < 0x80) ++j;
      out.append(bytes.substr(i, j - i));
      i = j;
      continue;
    }
    const std::uint32_t length = base::utf8_sequence_length(c);
    // This byte cannot start a sequence, so it alone is replaced and decoding resumes at the next
    // one.
    if (length == 0) {
      out.append(base::kUtf8Replacement);
      ++i;
      continue;
    }
    const std::size_t need = length - 1;
    const base::Utf8ByteRange second = base::utf8_second_byte_range(c);
    std::size_t j = i + 1;
    std::size_t got = 0;
    while (got < need && j < n) {
      // The lead byte narrows only the second byte's range, which is how overlong forms and
      // surrogates are refused.
      const base::Utf8ByteRange range = got == 0 ? second : base::Utf8ByteRange{};
      if (!range.contains(s[j])) break;
      ++j;
      ++got;
    }
    if (got == need) {
      out.append(bytes.substr(i, j - i));
    } else {
      out.append(base::kUtf8Replacement);
    }
    // Resumes at the first byte that did not fit. For E2 82 41, E2 82 becomes one U+FFFD and 41 is
    // read again as "A".
    i = j;
  }
  return out;
}

std::string clean_line(std::string_view text) {
  const std::string line = one_line(to_valid_utf8(text));
  std::string out;
  out.reserve(line.size());
  bool blank = false;
  for (char c : line) {
    if (base::is_html_space(c)) {
      // The blank is only noted here and written before the next character, so "  a  b " becomes
      // "a b" with nothing at either end.
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

}  // namespace pressby
