#include "html/text.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "html/entities.hpp"

namespace pressby::html {
namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kParagraphBreak = "\r\n\r\n";

// Bytes that may start a white-space character: the ASCII ones and the lead bytes of U+0085, U+00A0
// (C2), U+1680 (E1), U+2000..U+205F (E2) and U+3000 (E3). Everything else is copied without a look.
constexpr std::array<bool, 256> kMayStartWhiteSpace = [] {
  std::array<bool, 256> table{};
  for (const int c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xC2, 0xE1, 0xE2, 0xE3})
    table[static_cast<std::size_t>(c)] = true;
  return table;
}();

// Length in bytes of the white-space character (Unicode White_Space) at p, or 0 if there is none.
inline std::size_t white_space_at(const char* p, const char* end) {
  const auto c = static_cast<unsigned char>(p[0]);
  if (base::is_c_space(p[0])) return 1;
  if (c < 0xC2) return 0;
  const auto left = static_cast<std::size_t>(end - p);
  const auto b1 = left >= 2 ? static_cast<unsigned char>(p[1]) : 0;
  const auto b2 = left >= 3 ? static_cast<unsigned char>(p[2]) : 0;
  switch (c) {
    case 0xC2:  // U+0085, U+00A0
      return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;
    case 0xE1:  // U+1680
      return b1 == 0x9A && b2 == 0x80 ? 3 : 0;
    case 0xE2:  // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F
      if (b1 == 0x80) return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
      return b1 == 0x81 && b2 == 0x9F ? 3 : 0;
    case 0xE3:  // U+3000
      return b1 == 0x80 && b2 == 0x80 ? 3 : 0;
    default:
      return 0;
  }
}

std::size_t leading_white_space(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const std::size_t w = white_space_at(p, end);
    if (w == 0) break;
    p += w;
  }
  return static_cast<std::size_t>(p - text.data());
}

// Copies bytes from p to o up to the first byte that may start white space (or to the last 16 bytes),
// sixteen at a time. The output never runs ahead of the input, so the wide stores stay inside the buffer.
inline void copy_plain_run(const char*& p, const char* end, char*& o) {
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(0x20);
  const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xC2));
  const __m128i fc = _mm_set1_epi8(static_cast<char>(0xFC));
  const __m128i e0 = _mm_set1_epi8(static_cast<char>(0xE0));
  // A superset of the bytes that may start white space: bytes up to 0x20, C2 and E0..E3.
  const auto candidates = [&](__m128i v) {
    const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(v, blank), blank);
    return _mm_or_si128(low, _mm_or_si128(_mm_cmpeq_epi8(v, c2), _mm_cmpeq_epi8(_mm_and_si128(v, fc), e0)));
  };
  while (end - p >= 17) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    // A lone blank followed by a byte that starts no white space is already collapsed: copy it along.
    const __m128i next = candidates(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)));
    const __m128i lone_blank = _mm_andnot_si128(next, _mm_cmpeq_epi8(v, blank));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(lone_blank, candidates(v))));
    if (mask != 0) {
      const auto n = static_cast<unsigned>(__builtin_ctz(mask));
      p += n;
      o += n;
      return;
    }
    p += 16;
    o += 16;
  }
#endif
  while (p < end && !kMayStartWhiteSpace[static_cast<unsigned char>(*p)]) *o++ = *p++;
}

// Splits at runs of white space and joins the non-empty pieces with one blank.
std::string collapse_white_space(std::string_view input) {
  std::string source;
  source.resize_and_overwrite(input.size(), [input](char* buffer, std::size_t) {
    const char* p = input.data();
    const char* end = p + input.size();
    char* o = buffer;
    while (p < end) {
      std::size_t w = white_space_at(p, end);
      if (w == 0) break;
      p += w;
    }
    while (p < end) {
      copy_plain_run(p, end, o);
      if (p == end) break;
      std::size_t w = white_space_at(p, end);
      if (w == 0) {
        *o++ = *p++;
        continue;
      }
      do {
        p += w;
      } while (p < end && (w = white_space_at(p, end)) != 0);
      if (p < end) *o++ = ' ';
    }
    return static_cast<std::size_t>(o - buffer);
  });
  return source;
}

// An optional '+' and at least one digit of the base, fitting in 32 bits unsigned.
std::optional<std::uint32_t> parse_unsigned(std::string_view digits, unsigned radix) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    unsigned digit = 0;
    if (base::is_ascii_digit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (radix == 16 && base::is_ascii_hex_digit(c)) {
      digit = static_cast<unsigned>(base::ascii_lower(c) - 'a' + 10);
    } else {
      return std::nullopt;
    }
    if (digit >= radix) return std::nullopt;
    value = value * radix + digit;
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// "#233", "#xE9" (lower-case x only): the character, unless it is no scalar value or is tab, LF, CR or blank.
std::optional<char32_t> numeric_reference(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  const auto value = name[1] == 'x' ? parse_unsigned(name.substr(2), 16) : parse_unsigned(name.substr(1), 10);
  if (!value || !base::is_scalar_value(*value)) return std::nullopt;
  if (*value == 9 || *value == 10 || *value == 13 || *value == 32) return std::nullopt;
  return static_cast<char32_t>(*value);
}

// First byte equal to a or b in [p, end), or end. Gaps between tags are short, so this stays inline.
inline const char* find_either(const char* p, const char* end, char a, char b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p < end && *p != a && *p != b) ++p;
  return p;
}

// Decodes the character reference whose '&' lies just before part. The reference name runs to the first
// ';' or white-space character (the terminator, dropped on success) or to the end of the part: the next
// '&', the next '<' when the text lies between tags, or end. Returns where copying goes on.
template <bool PartEndsAtTag>
const char* append_reference(const char* part, const char* end, std::string& out) {
  const char* name_end = part;
  std::size_t terminator = 0;
  while (name_end < end) {
    const char c = *name_end;
    if (c == ';') {
      terminator = 1;
      break;
    }
    if (c == '&' || (PartEndsAtTag && c == '<')) break;
    if ((terminator = white_space_at(name_end, end)) != 0) break;
    ++name_end;
  }
  const std::string_view name(part, static_cast<std::size_t>(name_end - part));
  std::optional<char32_t> decoded = find_named_reference(name);
  if (!decoded) decoded = numeric_reference(name);
  if (!decoded) {
    out.push_back('&');
    return part;
  }
  base::append_utf8(out, static_cast<std::int32_t>(*decoded));
  return name_end + terminator;
}

// Appends text with its character references decoded, once, left to right.
void append_decoded(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (true) {
    const auto* amp = static_cast<const char*>(std::memchr(p, '&', static_cast<std::size_t>(end - p)));
    if (amp == nullptr) {
      out.append(p, static_cast<std::size_t>(end - p));
      return;
    }
    out.append(p, static_cast<std::size_t>(amp - p));
    p = append_reference<false>(amp + 1, end, out);
  }
}

// First "</" + name at or after from, ignoring the case of ASCII letters; searched in place.
std::size_t find_closing_tag(std::string_view source, std::size_t from, std::string_view lower_name) {
  const std::size_t needed = 2 + lower_name.size();
  while (from < source.size()) {
    const void* hit = std::memchr(source.data() + from, '<', source.size() - from);
    if (hit == nullptr) return npos;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - source.data());
    if (source.size() - at < needed) return npos;
    if (source[at + 1] == '/' && base::equals_ignoring_ascii_case(source.substr(at + 2, lower_name.size()), lower_name))
      return at;
    from = at + 1;
  }
  return npos;
}

// The quoted value after the first "href" of the attribute text, if the text has one.
std::optional<std::string_view> link_value(std::string_view attributes) {
  std::size_t i = attributes.find("href");
  if (i == npos) return std::nullopt;
  const char* end = attributes.data() + attributes.size();
  auto skip_white_space = [&] {
    while (i < attributes.size()) {
      const std::size_t w = white_space_at(attributes.data() + i, end);
      if (w == 0) break;
      i += w;
    }
  };
  i += 4;
  skip_white_space();
  if (i >= attributes.size() || attributes[i] != '=') return std::nullopt;
  ++i;
  skip_white_space();
  if (i >= attributes.size() || (attributes[i] != '"' && attributes[i] != '\'')) return std::nullopt;
  const std::size_t close = attributes.find(attributes[i], i + 1);
  if (close == npos) return std::nullopt;
  return attributes.substr(i + 1, close - i - 1);
}

enum class TagKind { Other, LineBreak, ParagraphBreak, Comment, Skipped, Link };

TagKind classify(std::string_view name) {
  switch (name.size()) {
    case 1:
      if (base::equals_ignoring_ascii_case(name, "p")) return TagKind::ParagraphBreak;
      if (base::equals_ignoring_ascii_case(name, "a")) return TagKind::Link;
      return TagKind::Other;
    case 2:
      if (base::equals_ignoring_ascii_case(name, "br") || base::equals_ignoring_ascii_case(name, "li"))
        return TagKind::LineBreak;
      if (base::ascii_lower(name[0]) == 'h' && name[1] >= '1' && name[1] <= '6') return TagKind::ParagraphBreak;
      return TagKind::Other;
    case 3:
      if (base::equals_ignoring_ascii_case(name, "br/") || base::equals_ignoring_ascii_case(name, "/ol") ||
          base::equals_ignoring_ascii_case(name, "/ul")) {
        return TagKind::LineBreak;
      }
      if (name[0] == '/' && base::ascii_lower(name[1]) == 'h' && name[2] >= '1' && name[2] <= '6') {
        return TagKind::ParagraphBreak;
      }
      if (name == "!--") return TagKind::Comment;
      return TagKind::Other;
    case 4:
      return base::equals_ignoring_ascii_case(name, "head") ? TagKind::Skipped : TagKind::Other;
    case 5:
      return base::equals_ignoring_ascii_case(name, "style") ? TagKind::Skipped : TagKind::Other;
    case 6:
      return base::equals_ignoring_ascii_case(name, "script") ? TagKind::Skipped : TagKind::Other;
    default:
      return TagKind::Other;
  }
}

// Remembers the last search for '>' so runs of '<' without a matching '>' stay linear.
class CloseFinder {
 public:
  explicit CloseFinder(std::string_view source) : source_(source) {}

  std::size_t next(std::size_t from) {
    if (searched_from_ != npos && searched_from_ <= from && (found_ == npos || found_ >= from)) return found_;
    searched_from_ = from;
    const char* end = source_.data() + source_.size();
    const char* hit = from < source_.size() ? find_either(source_.data() + from, end, '>', '>') : end;
    found_ = hit != end ? static_cast<std::size_t>(hit - source_.data()) : npos;
    return found_;
  }

 private:
  std::string_view source_;
  std::size_t searched_from_ = npos;
  std::size_t found_ = npos;
};

// One pass over a collapsed source; its output is out[base..], so a link's text converts in place.
class Converter {
 public:
  Converter(std::string_view source, std::string& out, std::size_t base)
      : source_(source), out_(out), base_(base), close_(source) {}

  void run() {
    std::size_t pos = 0;
    const std::size_t size = source_.size();
    const char* begin = source_.data();
    const char* end = begin + size;
    while (pos < size) {
      // Text up to the next tag, its character references decoded on the way.
      const char* hit = find_either(begin + pos, end, '<', '&');
      out_.append(begin + pos, static_cast<std::size_t>(hit - (begin + pos)));
      if (hit == end) return;
      if (*hit == '&') {
        pos = static_cast<std::size_t>(append_reference<true>(hit + 1, end, out_) - begin);
        continue;
      }
      const auto open = static_cast<std::size_t>(hit - begin);
      const std::size_t close = close_.next(open + 1);
      if (close == npos || close == open + 1) {
        const std::size_t mark = begin_piece();
        out_.push_back('<');
        end_piece(mark);
        pos = open + 1;
        continue;
      }
      const std::string_view tag = source_.substr(open + 1, close - open - 1);
      std::size_t blank = 0;  // tag names are short: look for the blank byte by byte
      while (blank < tag.size() && tag[blank] != ' ') ++blank;
      if (blank == tag.size()) blank = npos;
      const std::string_view name = tag.substr(0, blank);
      std::optional<std::string_view> attributes;
      if (blank != npos) attributes = tag.substr(blank + 1);
      pos = close + 1;
      switch (classify(name)) {
        case TagKind::LineBreak:
          append_piece(kLineBreak);
          break;
        case TagKind::ParagraphBreak:
          append_piece(kParagraphBreak);
          break;
        case TagKind::Comment: {
          const std::size_t comment_end = source_.find("-->", open + 1);
          pos = comment_end == npos ? size : comment_end + 3;
          break;
        }
        case TagKind::Skipped:
          pos = skip_element(close + 1, name);
          break;
        case TagKind::Link:
          pos = link(close + 1, attributes);
          break;
        case TagKind::Other:
          break;
      }
    }
  }

 private:
  // The appending rule: a piece loses its leading white space when the output is empty or ends with a
  // paragraph break. Pieces are written straight into the output between begin_piece and end_piece.
  std::size_t begin_piece() const {
    const std::size_t length = out_.size() - base_;
    const bool trim = length == 0 || (length >= 4 && std::string_view(out_).ends_with(kParagraphBreak));
    return trim ? out_.size() : npos;
  }

  void end_piece(std::size_t trim_from) {
    if (trim_from == npos) return;
    const std::size_t leading = leading_white_space(std::string_view(out_).substr(trim_from));
    if (leading > 0) out_.erase(trim_from, leading);
  }

  void append_piece(std::string_view piece) {
    const std::size_t mark = begin_piece();
    out_.append(mark == npos ? piece : piece.substr(leading_white_space(piece)));
  }

  // Continues after the '>' of the first "</name" (ASCII case ignored); past the end if there is none.
  std::size_t skip_element(std::size_t from, std::string_view name) {
    char lower[6];  // head, style or script
    for (std::size_t i = 0; i < name.size(); ++i) lower[i] = base::ascii_lower(name[i]);
    const std::size_t end_tag = find_closing_tag(source_, from, std::string_view(lower, name.size()));
    if (end_tag == npos) return source_.size();
    const std::size_t close = close_.next(end_tag + 2 + name.size());
    return close == npos ? source_.size() : close + 1;
  }

  std::size_t link(std::size_t from, std::optional<std::string_view> attributes) {
    std::optional<std::string_view> value;
    if (attributes) value = link_value(*attributes);
    if (value && value->starts_with("javascript:")) value.reset();
    const std::size_t end_tag = find_closing_tag(source_, from, "a");
    if (end_tag == npos) {
      if (value) {
        const std::size_t mark = begin_piece();
        append_decoded(out_, *value);
        end_piece(mark);
      }
      return source_.size();
    }
    const std::string_view text = trim_white_space(source_.substr(from, end_tag - from));
    const std::size_t mark = begin_piece();
    if (!value) {
      out_.append(text);
    } else {
      address_.clear();
      append_decoded(address_, *value);
      if (text == address_) {
        out_.append(address_);
      } else {
        Converter(text, out_, out_.size()).run();
        out_.append(" (");
        out_.append(address_);
        out_.push_back(')');
      }
    }
    end_piece(mark);
    const std::size_t close = close_.next(end_tag + 3);
    return close == npos ? source_.size() : close + 1;
  }

  std::string_view source_;
  std::string& out_;
  std::size_t base_;
  CloseFinder close_;
  std::string address_;
};

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  text.remove_prefix(leading_white_space(text));
  while (!text.empty()) {
    const char* end = text.data() + text.size();
    std::size_t w = 0;
    for (std::size_t len = 1; len <= 3 && len <= text.size() && w == 0; ++len) {
      if (white_space_at(end - len, end) == len) w = len;
    }
    if (w == 0) break;
    text.remove_suffix(w);
  }
  return text;
}

std::string html_to_text(std::string_view html) {
  const std::string source = collapse_white_space(html);
  std::string out;
  out.reserve(source.size() + 16);
  Converter(source, out, 0).run();
  return out;
}

}  // namespace pressby::html
