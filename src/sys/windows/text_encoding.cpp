#include "sys/text_encoding.hpp"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "base/ascii.hpp"
#include "base/utf16.hpp"
#include "base/utf8.hpp"
#include "sys/windows/wide.hpp"

namespace pressby::sys {
namespace {

struct Named {
  std::string_view name;
  UINT code_page;
};

// The names the character-set labels of web pages come to (net/charset), and a few spellings of the
// same sets, with the Windows code page of each. Sorted by name.
constexpr Named kCodePages[] = {
    {"BIG5", 950},
    {"BIG5-HKSCS", 950},
    {"CP936", 936},
    {"EUC-JP", 20932},
    {"EUC-KR", 51949},
    {"GB18030", 54936},
    {"GB2312", 936},
    {"GBK", 936},
    {"IBM866", 866},
    {"ISO-2022-JP", 50220},
    {"KOI8-R", 20866},
    {"KOI8-U", 21866},
    {"MAC-CYRILLIC", 10007},
    {"MACINTOSH", 10000},
    {"SHIFT_JIS", 932},
    {"US-ASCII", 20127},
    {"UTF-7", 65000},
    {"UTF-8", 65001},
    {"X-MAC-CYRILLIC", 10007},
};

std::optional<UINT> number_after(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
  UINT number = 0;
  const char* end = name.data() + name.size();
  auto [stop, error] = std::from_chars(name.data() + prefix.size(), end, number);
  if (error != std::errc() || stop != end) return std::nullopt;
  return number;
}

// ISO-8859-n is code page 28590 + n (those Windows has); WINDOWS-n, CPn and IBMn are code page n.
std::optional<UINT> code_page_of(std::string_view charset) {
  const std::string name = base::ascii_uppered(charset);
  auto found = std::ranges::lower_bound(kCodePages, std::string_view(name), {}, &Named::name);
  if (found != std::end(kCodePages) && found->name == name) return found->code_page;
  if (auto part = number_after(name, "ISO-8859-")) {
    if (*part >= 1 && *part <= 15) return 28590 + *part;
    return std::nullopt;
  }
  for (std::string_view prefix : {"WINDOWS-", "CP", "IBM"}) {
    if (auto number = number_after(name, prefix)) return *number;
  }
  return std::nullopt;
}

// The stateful and 7-bit code pages take no flags at all.
bool takes_no_flags(UINT code_page) {
  return (code_page >= 50220 && code_page <= 50229) || code_page == 52936 ||
         (code_page >= 57002 && code_page <= 57011) || code_page == 65000 || code_page == 42;
}

std::string utf8_of(std::wstring_view wide) { return windows::narrow(wide); }

// UTF-16 and UTF-32 are decoded here: MultiByteToWideChar does not take them. An unpaired surrogate or a
// value past U+10FFFF becomes U+FFFD, as does a unit cut off at the end. Decoding stops at the first
// character that would take the text past `limit` bytes.
std::string from_utf16(std::string_view bytes, bool big_endian, std::size_t limit) {
  std::string out;
  out.reserve(std::min(bytes.size(), limit));
  auto fits = [&](std::size_t size) { return limit - out.size() >= size; };
  auto unit_at = [&](std::size_t at) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return static_cast<char32_t>(big_endian ? (first << 8) | second : (second << 8) | first);
  };
  std::size_t at = 0;
  for (; at + 2 <= bytes.size(); at += 2) {
    const char32_t unit = unit_at(at);
    if (base::is_high_surrogate(unit) && at + 4 <= bytes.size()) {
      const char32_t next = unit_at(at + 2);
      if (base::is_low_surrogate(next)) {
        if (!fits(4)) return out;
        base::append_utf8(out, base::from_surrogate_pair(unit, next));
        at += 2;
        continue;
      }
    }
    if (base::is_surrogate(unit)) {
      if (!fits(base::kUtf8Replacement.size())) return out;
      out += base::kUtf8Replacement;
    } else {
      if (!fits(base::utf8_length_of(unit))) return out;
      base::append_utf8(out, unit);
    }
  }
  if (at < bytes.size() && fits(base::kUtf8Replacement.size())) out += base::kUtf8Replacement;
  return out;
}

std::string from_utf32(std::string_view bytes, bool big_endian, std::size_t limit) {
  std::string out;
  out.reserve(std::min(bytes.size(), limit));
  auto fits = [&](std::size_t size) { return limit - out.size() >= size; };
  std::size_t at = 0;
  for (; at + 4 <= bytes.size(); at += 4) {
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(big_endian ? i : 3 - i)]);
      value = (value << 8) | byte;
    }
    if (!base::is_scalar_value(value)) {
      if (!fits(base::kUtf8Replacement.size())) return out;
      out += base::kUtf8Replacement;
    } else {
      if (!fits(base::utf8_length_of(value))) return out;
      base::append_utf8(out, value);
    }
  }
  if (at < bytes.size() && fits(base::kUtf8Replacement.size())) out += base::kUtf8Replacement;
  return out;
}

// The start of `wide` whose UTF-8 takes at most `limit` bytes, ending after a whole character. (A code
// page gives at most one UTF-16 unit for each byte, so the wide text itself stays within twice the size
// of the bytes it came from.)
std::wstring_view within(std::wstring_view wide, std::size_t limit) {
  std::size_t size = 0;
  for (std::size_t at = 0; at < wide.size(); ++at) {
    const auto unit = static_cast<char32_t>(wide[at]);
    const bool pair = base::is_high_surrogate(unit) && at + 1 < wide.size() &&
                      base::is_low_surrogate(static_cast<char32_t>(wide[at + 1]));
    // A lone surrogate is written as the three bytes of its number, as utf8_length_of counts it.
    const std::size_t more = pair ? 4 : base::utf8_length_of(unit);
    if (limit - size < more) return wide.substr(0, at);
    size += more;
    if (pair) ++at;
  }
  return wide;
}

// The wide form of `bytes` in one call, or nothing when a sequence does not convert (with flags) or the
// call fails.
std::optional<std::wstring> to_wide(UINT code_page, std::string_view bytes, DWORD flags) {
  if (bytes.empty()) return std::wstring();
  const int size = MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  if (MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), wide.data(), size) != size) {
    return std::nullopt;
  }
  return wide;
}

// Text with a sequence the code page does not have: converted one character at a time, the shortest
// run of one to four bytes that converts being the character, a byte that starts none becoming U+FFFD.
std::wstring convert_with_replacements(UINT code_page, std::string_view bytes) {
  std::wstring wide;
  std::size_t at = 0;
  while (at < bytes.size()) {
    bool converted = false;
    for (std::size_t length = 1; length <= 4 && at + length <= bytes.size(); ++length) {
      if (auto piece = to_wide(code_page, bytes.substr(at, length), MB_ERR_INVALID_CHARS)) {
        wide += *piece;
        at += length;
        converted = true;
        break;
      }
    }
    if (!converted) {
      wide += L'\xFFFD';
      ++at;
    }
  }
  return wide;
}

// Windows' code pages 874 and 1250-1258 read the bytes they leave unassigned as the C1 control of the
// same number (0x81 as U+0081), where a refusal is wanted: no page of text holds C1 controls, and the
// Linux converter refuses those bytes. (ISO-8859 pages do assign them: there they stay.)
bool has_unassigned_c1(UINT code_page) { return code_page == 874 || (code_page >= 1250 && code_page <= 1258); }

// A code page the system lacks (wine has no GB18030 nor Unified Hangul), replaced by the subset it
// extends, which reads the GB2312, GBK and EUC-KR pages that name it.
std::optional<UINT> subset_in_place_of(UINT code_page) {
  switch (code_page) {
    case 54936:
      return 936;
    case 51949:
      return 949;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> to_utf8(std::string_view bytes, std::string_view charset, std::size_t limit) {
  const std::string name = base::ascii_uppered(charset);
  if (name == "UTF-16LE" || name == "UTF-16" || name == "UCS-2LE" || name == "UCS-2") {
    return from_utf16(bytes, false, limit);
  }
  if (name == "UTF-16BE" || name == "UCS-2BE") return from_utf16(bytes, true, limit);
  if (name == "UTF-32LE" || name == "UTF-32" || name == "UCS-4LE" || name == "UCS-4") {
    return from_utf32(bytes, false, limit);
  }
  if (name == "UTF-32BE" || name == "UCS-4BE") return from_utf32(bytes, true, limit);

  auto code_page = code_page_of(charset);
  if (code_page && !IsValidCodePage(*code_page)) code_page = subset_in_place_of(*code_page);
  if (!code_page || !IsValidCodePage(*code_page)) return std::nullopt;
  if (bytes.empty()) return std::string();
  if (takes_no_flags(*code_page)) {
    // No way to ask for a refusal: the converter's own replacement stands.
    auto wide = to_wide(*code_page, bytes, 0);
    if (!wide) return std::nullopt;
    return utf8_of(within(*wide, limit));
  }
  std::optional<std::wstring> wide = to_wide(*code_page, bytes, MB_ERR_INVALID_CHARS);
  if (!wide) wide = convert_with_replacements(*code_page, bytes);
  if (has_unassigned_c1(*code_page)) {
    for (wchar_t& c : *wide) {
      if (c >= 0x80 && c <= 0x9F) c = 0xFFFD;
    }
  }
  return utf8_of(within(*wide, limit));
}

}  // namespace pressby::sys
