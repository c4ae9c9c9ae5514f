#include "net/charset.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "core/text.hpp"
#include "net/fetch.hpp"
#include "sys/text_encoding.hpp"

namespace pressby {
namespace {

// The browsers' prescan reads this much of a page before it gives up looking for a declaration.
constexpr std::size_t kPrescanBytes = 1024;

std::string_view trim(std::string_view text) {
  while (!text.empty() && base::is_html_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && base::is_html_space(text.back())) text.remove_suffix(1);
  return text;
}

// --- Content-Type -----------------------------------------------------------------------------

// The media type of a Content-Type value, lowercased: "text/html" of "Text/HTML; charset=x".
std::string media_type(std::string_view content_type) {
  return base::ascii_lowered(trim(content_type.substr(0, content_type.find(';'))));
}

// --- Names ----------------------------------------------------------------------------------

bool is_utf16(std::string_view name) { return name == "UTF-16LE" || name == "UTF-16BE"; }

// What a meta tag's label means. A page whose meta tag could be read at all is in an ASCII-compatible
// character set, so a tag naming UTF-16 or UTF-32 means UTF-8, and x-user-defined means WINDOWS-1252
// (the HTML standard's prescan). Nothing for a label outside the registry.
std::optional<std::string> meta_charset_name(std::string_view label) {
  const std::string key = base::ascii_lowered(trim(label));
  if (key == "utf-32" || key == "utf-32le" || key == "utf-32be") return "UTF-8";
  auto name = charset_name_for_label(key);
  if (name && is_utf16(*name)) return "UTF-8";
  if (name && *name == "x-user-defined") return "WINDOWS-1252";
  return name;
}

// --- Meta prescan -----------------------------------------------------------------------------

// A cursor over the prescanned bytes; running off their end ends the search.
struct Scan {
  std::string_view bytes;
  std::size_t at = 0;

  bool done() const { return at >= bytes.size(); }
  char peek() const { return bytes[at]; }
  void skip_spaces() {
    while (!done() && base::is_html_space(peek())) ++at;
  }
  // Moves past the next `c`; false when there is none.
  bool skip_past(char c) {
    auto found = bytes.find(c, at);
    at = found == std::string_view::npos ? bytes.size() : found + 1;
    return found != std::string_view::npos;
  }
};

struct Attribute {
  std::string name;
  std::string value;
};

// One attribute of a tag, name and value lowercased, the cursor left after it; nothing at the tag's
// ">" or at the end of the bytes. Browsers read attributes this way before any parsing.
std::optional<Attribute> next_attribute(Scan& scan) {
  while (!scan.done() && (base::is_html_space(scan.peek()) || scan.peek() == '/')) ++scan.at;
  if (scan.done() || scan.peek() == '>') return std::nullopt;
  Attribute attribute;
  // The name: up to "=", a blank, "/" or ">".
  for (;; ++scan.at) {
    if (scan.done()) return std::nullopt;
    char c = scan.peek();
    if (c == '=' && !attribute.name.empty()) break;
    if (base::is_html_space(c)) {
      scan.skip_spaces();
      if (scan.done()) return std::nullopt;
      if (scan.peek() != '=') return attribute;
      break;
    }
    if (c == '/' || c == '>') return attribute;
    attribute.name += base::ascii_lower(c);
  }
  ++scan.at;  // the "="
  scan.skip_spaces();
  if (scan.done()) return std::nullopt;
  char c = scan.peek();
  if (c == '"' || c == '\'') {
    const char quote = c;
    for (++scan.at;; ++scan.at) {
      if (scan.done()) return std::nullopt;
      if (scan.peek() == quote) {
        ++scan.at;
        return attribute;
      }
      attribute.value += base::ascii_lower(scan.peek());
    }
  }
  if (c == '>') return attribute;
  for (;; ++scan.at) {
    if (scan.done()) return std::nullopt;
    c = scan.peek();
    if (base::is_html_space(c) || c == '>') return attribute;
    attribute.value += base::ascii_lower(c);
  }
}

// The charset in a meta tag's content attribute: "text/html; charset=shift_jis" gives "shift_jis".
std::optional<std::string> charset_from_meta_content(std::string_view content) {
  for (std::size_t at = 0;;) {
    auto found = content.find("charset", at);
    if (found == std::string_view::npos) return std::nullopt;
    at = found + 7;
    while (at < content.size() && base::is_html_space(content[at])) ++at;
    if (at >= content.size() || content[at] != '=') continue;
    ++at;
    while (at < content.size() && base::is_html_space(content[at])) ++at;
    if (at >= content.size()) return std::nullopt;
    if (content[at] == '"' || content[at] == '\'') {
      auto close = content.find(content[at], at + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return std::string(content.substr(at + 1, close - at - 1));
    }
    auto end = content.find_first_of("\t\n\f\r ;", at);
    return std::string(content.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
  }
}

// Reads the attributes of a meta tag, the cursor just after "<meta"; the charset it declares, if any.
std::optional<std::string> charset_of_meta_tag(Scan& scan) {
  std::array<std::string, 3> seen_names;  // only the first of each of the three names counts
  bool got_pragma = false;
  std::optional<bool> need_pragma;
  std::optional<std::string> charset;
  while (auto attribute = next_attribute(scan)) {
    auto seen = std::ranges::find(seen_names, attribute->name);
    if (seen != seen_names.end()) continue;
    if (attribute->name == "http-equiv") {
      seen_names[0] = attribute->name;
      got_pragma = attribute->value == "content-type";
    } else if (attribute->name == "content") {
      seen_names[1] = attribute->name;
      if (!charset) {
        if (auto found = charset_from_meta_content(attribute->value)) {
          charset = std::move(found);
          need_pragma = true;
        }
      }
    } else if (attribute->name == "charset") {
      seen_names[2] = attribute->name;
      if (!charset) {
        charset = attribute->value;
        need_pragma = false;
      }
    }
  }
  // A content attribute counts only beside http-equiv="content-type"; a label outside the registry
  // lets the search go on.
  if (!need_pragma || (*need_pragma && !got_pragma) || !meta_charset_name(*charset)) return std::nullopt;
  return charset;
}

// --- Labels -----------------------------------------------------------------------------------

struct Label {
  std::string_view label;
  std::string_view name;
};

// Every label of the web's encoding registry (the Encoding Standard), with the converter's name for the
// character set it means. Where browsers read a label as a wider set than its name says, the name is the
// wider set's: Latin-1 and ASCII as WINDOWS-1252, Shift_JIS as CP932, GB2312 and GBK as GB18030, EUC-KR as
// CP949, Big5 as BIG5-HKSCS. Two names are no converter's: "replacement" (labels of encodings browsers
// refuse to decode) and "x-user-defined". Sorted by label.
constexpr Label kLabels[] = {
    {"866", "IBM866"},
    {"ansi_x3.4-1968", "WINDOWS-1252"},
    {"arabic", "ISO-8859-6"},
    {"ascii", "WINDOWS-1252"},
    {"asmo-708", "ISO-8859-6"},
    {"big5", "BIG5-HKSCS"},
    {"big5-hkscs", "BIG5-HKSCS"},
    {"chinese", "GB18030"},
    {"cn-big5", "BIG5-HKSCS"},
    {"cp1250", "WINDOWS-1250"},
    {"cp1251", "WINDOWS-1251"},
    {"cp1252", "WINDOWS-1252"},
    {"cp1253", "WINDOWS-1253"},
    {"cp1254", "WINDOWS-1254"},
    {"cp1255", "WINDOWS-1255"},
    {"cp1256", "WINDOWS-1256"},
    {"cp1257", "WINDOWS-1257"},
    {"cp1258", "WINDOWS-1258"},
    {"cp819", "WINDOWS-1252"},
    {"cp866", "IBM866"},
    {"csbig5", "BIG5-HKSCS"},
    {"cseuckr", "CP949"},
    {"cseucpkdfmtjapanese", "EUC-JP"},
    {"csgb2312", "GB18030"},
    {"csibm866", "IBM866"},
    {"csiso2022jp", "ISO-2022-JP"},
    {"csiso2022kr", "replacement"},
    {"csiso58gb231280", "GB18030"},
    {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"},
    {"csiso88598e", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8"},
    {"csisolatin1", "WINDOWS-1252"},
    {"csisolatin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"},
    {"csisolatin5", "WINDOWS-1254"},
    {"csisolatin6", "ISO-8859-10"},
    {"csisolatin9", "ISO-8859-15"},
    {"csisolatinarabic", "ISO-8859-6"},
    {"csisolatincyrillic", "ISO-8859-5"},
    {"csisolatingreek", "ISO-8859-7"},
    {"csisolatinhebrew", "ISO-8859-8"},
    {"cskoi8r", "KOI8-R"},
    {"csksc56011987", "CP949"},
    {"csmacintosh", "MACINTOSH"},
    {"csshiftjis", "CP932"},
    {"csunicode", "UTF-16LE"},
    {"cyrillic", "ISO-8859-5"},
    {"dos-874", "WINDOWS-874"},
    {"ecma-114", "ISO-8859-6"},
    {"ecma-118", "ISO-8859-7"},
    {"elot_928", "ISO-8859-7"},
    {"euc-jp", "EUC-JP"},
    {"euc-kr", "CP949"},
    {"gb18030", "GB18030"},
    {"gb2312", "GB18030"},
    {"gb_2312", "GB18030"},
    {"gb_2312-80", "GB18030"},
    {"gbk", "GB18030"},
    {"greek", "ISO-8859-7"},
    {"greek8", "ISO-8859-7"},
    {"hebrew", "ISO-8859-8"},
    {"hz-gb-2312", "replacement"},
    {"ibm819", "WINDOWS-1252"},
    {"ibm866", "IBM866"},
    {"iso-10646-ucs-2", "UTF-16LE"},
    {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"iso-2022-kr", "replacement"},
    {"iso-8859-1", "WINDOWS-1252"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-8859-11", "WINDOWS-874"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-6-e", "ISO-8859-6"},
    {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-e", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8"},
    {"iso-8859-9", "WINDOWS-1254"},
    {"iso-ir-100", "WINDOWS-1252"},
    {"iso-ir-101", "ISO-8859-2"},
    {"iso-ir-109", "ISO-8859-3"},
    {"iso-ir-110", "ISO-8859-4"},
    {"iso-ir-126", "ISO-8859-7"},
    {"iso-ir-127", "ISO-8859-6"},
    {"iso-ir-138", "ISO-8859-8"},
    {"iso-ir-144", "ISO-8859-5"},
    {"iso-ir-148", "WINDOWS-1254"},
    {"iso-ir-149", "CP949"},
    {"iso-ir-157", "ISO-8859-10"},
    {"iso-ir-58", "GB18030"},
    {"iso8859-1", "WINDOWS-1252"},
    {"iso8859-10", "ISO-8859-10"},
    {"iso8859-11", "WINDOWS-874"},
    {"iso8859-13", "ISO-8859-13"},
    {"iso8859-14", "ISO-8859-14"},
    {"iso8859-15", "ISO-8859-15"},
    {"iso8859-2", "ISO-8859-2"},
    {"iso8859-3", "ISO-8859-3"},
    {"iso8859-4", "ISO-8859-4"},
    {"iso8859-5", "ISO-8859-5"},
    {"iso8859-6", "ISO-8859-6"},
    {"iso8859-7", "ISO-8859-7"},
    {"iso8859-8", "ISO-8859-8"},
    {"iso8859-9", "WINDOWS-1254"},
    {"iso88591", "WINDOWS-1252"},
    {"iso885910", "ISO-8859-10"},
    {"iso885911", "WINDOWS-874"},
    {"iso885913", "ISO-8859-13"},
    {"iso885914", "ISO-8859-14"},
    {"iso885915", "ISO-8859-15"},
    {"iso88592", "ISO-8859-2"},
    {"iso88593", "ISO-8859-3"},
    {"iso88594", "ISO-8859-4"},
    {"iso88595", "ISO-8859-5"},
    {"iso88596", "ISO-8859-6"},
    {"iso88597", "ISO-8859-7"},
    {"iso88598", "ISO-8859-8"},
    {"iso88599", "WINDOWS-1254"},
    {"iso_8859-1", "WINDOWS-1252"},
    {"iso_8859-15", "ISO-8859-15"},
    {"iso_8859-1:1987", "WINDOWS-1252"},
    {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"},
    {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"},
    {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"},
    {"iso_8859-5", "ISO-8859-5"},
    {"iso_8859-5:1988", "ISO-8859-5"},
    {"iso_8859-6", "ISO-8859-6"},
    {"iso_8859-6:1987", "ISO-8859-6"},
    {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"},
    {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"},
    {"iso_8859-9", "WINDOWS-1254"},
    {"iso_8859-9:1989", "WINDOWS-1254"},
    {"koi", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"koi8-r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"},
    {"koi8-u", "KOI8-U"},
    {"koi8_r", "KOI8-R"},
    {"korean", "CP949"},
    {"ks_c_5601-1987", "CP949"},
    {"ks_c_5601-1989", "CP949"},
    {"ksc5601", "CP949"},
    {"ksc_5601", "CP949"},
    {"l1", "WINDOWS-1252"},
    {"l2", "ISO-8859-2"},
    {"l3", "ISO-8859-3"},
    {"l4", "ISO-8859-4"},
    {"l5", "WINDOWS-1254"},
    {"l6", "ISO-8859-10"},
    {"l9", "ISO-8859-15"},
    {"latin1", "WINDOWS-1252"},
    {"latin2", "ISO-8859-2"},
    {"latin3", "ISO-8859-3"},
    {"latin4", "ISO-8859-4"},
    {"latin5", "WINDOWS-1254"},
    {"latin6", "ISO-8859-10"},
    {"logical", "ISO-8859-8"},
    {"mac", "MACINTOSH"},
    {"macintosh", "MACINTOSH"},
    {"ms932", "CP932"},
    {"ms_kanji", "CP932"},
    {"replacement", "replacement"},
    {"shift-jis", "CP932"},
    {"shift_jis", "CP932"},
    {"sjis", "CP932"},
    {"sun_eu_greek", "ISO-8859-7"},
    {"tis-620", "WINDOWS-874"},
    {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"},
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"unicodefeff", "UTF-16LE"},
    {"unicodefffe", "UTF-16BE"},
    {"us-ascii", "WINDOWS-1252"},
    {"utf-16", "UTF-16LE"},
    {"utf-16be", "UTF-16BE"},
    {"utf-16le", "UTF-16LE"},
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"visual", "ISO-8859-8"},
    {"windows-1250", "WINDOWS-1250"},
    {"windows-1251", "WINDOWS-1251"},
    {"windows-1252", "WINDOWS-1252"},
    {"windows-1253", "WINDOWS-1253"},
    {"windows-1254", "WINDOWS-1254"},
    {"windows-1255", "WINDOWS-1255"},
    {"windows-1256", "WINDOWS-1256"},
    {"windows-1257", "WINDOWS-1257"},
    {"windows-1258", "WINDOWS-1258"},
    {"windows-31j", "CP932"},
    {"windows-874", "WINDOWS-874"},
    {"windows-949", "CP949"},
    {"x-cp1250", "WINDOWS-1250"},
    {"x-cp1251", "WINDOWS-1251"},
    {"x-cp1252", "WINDOWS-1252"},
    {"x-cp1253", "WINDOWS-1253"},
    {"x-cp1254", "WINDOWS-1254"},
    {"x-cp1255", "WINDOWS-1255"},
    {"x-cp1256", "WINDOWS-1256"},
    {"x-cp1257", "WINDOWS-1257"},
    {"x-cp1258", "WINDOWS-1258"},
    {"x-euc-jp", "EUC-JP"},
    {"x-gbk", "GB18030"},
    {"x-mac-cyrillic", "MAC-CYRILLIC"},
    {"x-mac-roman", "MACINTOSH"},
    {"x-mac-ukrainian", "MAC-CYRILLIC"},
    {"x-sjis", "CP932"},
    {"x-unicode20utf8", "UTF-8"},
    {"x-user-defined", "x-user-defined"},
    {"x-x-big5", "BIG5-HKSCS"},
};

static_assert(std::ranges::is_sorted(kLabels, {}, &Label::label));

// The length of the longest start of `text` (UTF-8) that is at most `limit` bytes and ends with a whole
// character.
std::size_t whole_characters_within(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t cut = limit;
  while (cut > 0 && base::is_utf8_continuation(static_cast<unsigned char>(text[cut]))) --cut;
  return cut;
}

// `bytes` read as UTF-8, each invalid sequence a U+FFFD, and cut after the last whole character within
// `limit` bytes. A U+FFFD takes three bytes where the byte it replaces took one, so the input is read in
// pieces and reading stops at the limit: a page of invalid bytes costs no more than a valid one.
std::string valid_utf8_within(std::string_view bytes, std::size_t limit) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::string out;
  out.reserve(std::min(bytes.size(), limit));
  while (!bytes.empty() && out.size() < limit) {
    // A piece ends before a byte that no sequence begun in it can take: one that is no continuation
    // byte, or one after three continuation bytes (a sequence has at most four bytes). Replacing
    // the pieces one by one then replaces exactly what replacing the whole would.
    std::size_t end = std::min(bytes.size(), kPiece);
    for (int more = 0;
         more < 3 && end < bytes.size() && base::is_utf8_continuation(static_cast<unsigned char>(bytes[end])); ++more)
      ++end;
    const std::string piece = to_valid_utf8(bytes.substr(0, end));
    out.append(piece, 0, whole_characters_within(piece, limit - out.size()));
    bytes.remove_prefix(end);
  }
  return out;
}

// The web's x-user-defined: ASCII as it is, the bytes 0x80-0xFF as U+F780-U+F7FF.
std::string from_x_user_defined(std::string_view bytes, std::size_t limit) {
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const std::size_t size = byte < 0x80 ? 1 : 3;
    if (limit - out.size() < size) break;
    if (byte < 0x80) {
      out += c;
    } else {
      base::append_utf8(out, static_cast<std::int32_t>(0xF780 + (byte - 0x80u)));
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> charset_from_content_type(std::string_view content_type) {
  const std::string_view type = content_type;
  // Parameters follow the media type, each after a ";": name=token or name="quoted string".
  for (std::size_t at = type.find(';'); at != std::string_view::npos;) {
    ++at;
    const std::size_t equals = type.find_first_of("=;", at);
    if (equals == std::string_view::npos) break;
    if (type[equals] == ';') {
      at = equals;
      continue;
    }
    const bool is_charset = base::ascii_lowered(trim(type.substr(at, equals - at))) == "charset";
    at = equals + 1;
    while (at < type.size() && base::is_html_space(type[at])) ++at;
    std::string value;
    if (at < type.size() && type[at] == '"') {
      // A backslash takes the next character as it is; the closing quote ends the value.
      for (++at; at < type.size() && type[at] != '"'; ++at) {
        if (type[at] == '\\' && at + 1 < type.size()) ++at;
        value += type[at];
      }
      at = type.find(';', at);
    } else {
      const std::size_t end = type.find(';', at);
      value = trim(type.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
      at = end;
    }
    if (is_charset) return value.empty() ? std::nullopt : std::optional<std::string>(std::move(value));
  }
  return std::nullopt;
}

std::optional<std::string> charset_from_meta(std::string_view body) {
  Scan scan{body.substr(0, kPrescanBytes)};
  while (!scan.done()) {
    if (scan.bytes.substr(scan.at).starts_with("<!--")) {
      // "<!-->" closes at once: its dashes count towards the "-->".
      scan.at += 2;
      auto close = scan.bytes.find("-->", scan.at);
      if (close == std::string_view::npos) return std::nullopt;
      scan.at = close + 3;
    } else if (base::starts_with_ignoring_ascii_case(scan.bytes.substr(scan.at), "<meta") &&
               scan.at + 5 < scan.bytes.size() &&
               (base::is_html_space(scan.bytes[scan.at + 5]) || scan.bytes[scan.at + 5] == '/')) {
      scan.at += 5;
      if (auto charset = charset_of_meta_tag(scan)) return charset;
    } else if (scan.peek() == '<' && scan.at + 1 < scan.bytes.size() &&
               (base::is_ascii_alpha(scan.bytes[scan.at + 1]) ||
                (scan.bytes[scan.at + 1] == '/' && scan.at + 2 < scan.bytes.size() &&
                 base::is_ascii_alpha(scan.bytes[scan.at + 2])))) {
      // Another tag: its name, then its attributes, so a ">" or "<meta" inside a quoted value is not
      // taken for markup.
      while (!scan.done() && !base::is_html_space(scan.peek()) && scan.peek() != '>') ++scan.at;
      while (next_attribute(scan)) {
      }
      if (!scan.done()) ++scan.at;
    } else if (scan.bytes.substr(scan.at).starts_with("<!") || scan.bytes.substr(scan.at).starts_with("</") ||
               scan.bytes.substr(scan.at).starts_with("<?")) {
      scan.skip_past('>');
    } else {
      ++scan.at;
    }
  }
  return std::nullopt;
}

std::optional<std::string> charset_from_bom(std::string_view body) {
  if (body.starts_with("\xEF\xBB\xBF")) return "UTF-8";
  if (body.starts_with("\xFF\xFE")) return "UTF-16LE";
  if (body.starts_with("\xFE\xFF")) return "UTF-16BE";
  return std::nullopt;
}

std::optional<std::string> charset_name_for_label(std::string_view label) {
  const std::string key = base::ascii_lowered(trim(label));
  auto found = std::ranges::lower_bound(kLabels, std::string_view(key), {}, &Label::label);
  if (found == std::end(kLabels) || found->label != key) return std::nullopt;
  return std::string(found->name);
}

std::string body_to_utf8(std::string_view bytes, std::string_view content_type, std::size_t limit) {
  // A byte-order mark decides before any declaration, and is not part of the text.
  std::optional<std::string> name = charset_from_bom(bytes);
  if (name) {
    bytes.remove_prefix(*name == "UTF-8" ? 3 : 2);
  } else {
    if (auto label = charset_from_content_type(content_type)) name = charset_name_for_label(*label);
    const std::string type = media_type(content_type);
    if (!name && (type.empty() || type == "text/html" || type == "application/xhtml+xml")) {
      if (auto label = charset_from_meta(bytes)) name = meta_charset_name(*label);
    }
  }
  if (!name || *name == "UTF-8") return valid_utf8_within(bytes, limit);
  // Browsers refuse to decode these (they hide markup from filters): the whole page is one U+FFFD.
  if (*name == "replacement")
    return bytes.empty() || limit < base::kUtf8Replacement.size() ? "" : std::string(base::kUtf8Replacement);
  if (*name == "x-user-defined") return from_x_user_defined(bytes, limit);
  if (auto converted = sys::to_utf8(bytes, *name, limit)) return valid_utf8_within(*converted, limit);
  return valid_utf8_within(bytes, limit);
}

std::string body_to_utf8(std::string_view bytes, std::string_view content_type) {
  return body_to_utf8(bytes, content_type, kBodyLimit);
}

}  // namespace pressby
