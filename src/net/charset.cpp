#include "net/charset.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "core/ascii.hpp"
#include "core/text.hpp"
#include "sys/text_encoding.hpp"

namespace pressby {
namespace {

// The browsers' prescan reads this much of a page before it gives up looking for a declaration.
constexpr std::size_t kPrescanBytes = 1024;

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_html_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_html_space(text.back())) text.remove_suffix(1);
  return text;
}

bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view lower_prefix) {
  if (text.size() - at < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    if (ascii_lower(text[at + i]) != lower_prefix[i]) return false;
  }
  return true;
}

// --- Content-Type -----------------------------------------------------------------------------

// The media type of a Content-Type value, lowercased: "text/html" of "Text/HTML; charset=x".
std::string media_type(std::string_view content_type) {
  return ascii_lowered(trim(content_type.substr(0, content_type.find(';'))));
}

// --- Meta prescan -----------------------------------------------------------------------------

// A cursor over the prescanned bytes; running off their end ends the search.
struct Scan {
  std::string_view bytes;
  std::size_t at = 0;

  bool done() const { return at >= bytes.size(); }
  char peek() const { return bytes[at]; }
  void skip_spaces() {
    while (!done() && is_html_space(peek())) ++at;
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
  while (!scan.done() && (is_html_space(scan.peek()) || scan.peek() == '/')) ++scan.at;
  if (scan.done() || scan.peek() == '>') return std::nullopt;
  Attribute attribute;
  // The name: up to "=", a blank, "/" or ">".
  for (;; ++scan.at) {
    if (scan.done()) return std::nullopt;
    char c = scan.peek();
    if (c == '=' && !attribute.name.empty()) break;
    if (is_html_space(c)) {
      scan.skip_spaces();
      if (scan.done()) return std::nullopt;
      if (scan.peek() != '=') return attribute;
      break;
    }
    if (c == '/' || c == '>') return attribute;
    attribute.name += ascii_lower(c);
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
      attribute.value += ascii_lower(scan.peek());
    }
  }
  if (c == '>') return attribute;
  for (;; ++scan.at) {
    if (scan.done()) return std::nullopt;
    c = scan.peek();
    if (is_html_space(c) || c == '>') return attribute;
    attribute.value += ascii_lower(c);
  }
}

// The charset in a meta tag's content attribute: "text/html; charset=shift_jis" gives "shift_jis".
std::optional<std::string> charset_from_meta_content(std::string_view content) {
  for (std::size_t at = 0;;) {
    auto found = content.find("charset", at);
    if (found == std::string_view::npos) return std::nullopt;
    at = found + 7;
    while (at < content.size() && is_html_space(content[at])) ++at;
    if (at >= content.size() || content[at] != '=') continue;
    ++at;
    while (at < content.size() && is_html_space(content[at])) ++at;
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
  // A content attribute counts only beside http-equiv="content-type"; a label that cannot be a
  // name lets the search go on.
  if (!need_pragma || (*need_pragma && !got_pragma) || !charset_name_for_label(*charset)) return std::nullopt;
  return charset;
}

// --- Labels -----------------------------------------------------------------------------------

struct Label {
  std::string_view label;
  std::string_view name;
};

// The labels of the web's encoding registry whose name the converter spells differently or not at all,
// or which browsers read as a wider character set than the name says. Sorted by label.
constexpr Label kLabels[] = {
    {"866", "IBM866"},
    {"ansi_x3.4-1968", "WINDOWS-1252"},
    {"ascii", "WINDOWS-1252"},
    {"big5", "BIG5-HKSCS"},
    {"big5-hkscs", "BIG5-HKSCS"},
    {"chinese", "GB18030"},
    {"cn-big5", "BIG5-HKSCS"},
    {"cp1252", "WINDOWS-1252"},
    {"cp819", "WINDOWS-1252"},
    {"csbig5", "BIG5-HKSCS"},
    {"cseuckr", "CP949"},
    {"cseucpkdfmtjapanese", "EUC-JP"},
    {"csgb2312", "GB18030"},
    {"csibm866", "IBM866"},
    {"csiso2022jp", "ISO-2022-JP"},
    {"csiso58gb231280", "GB18030"},
    {"csiso88598i", "ISO-8859-8"},
    {"csisolatin1", "WINDOWS-1252"},
    {"csisolatin5", "WINDOWS-1254"},
    {"cskoi8r", "KOI8-R"},
    {"csksc56011987", "CP949"},
    {"csmacintosh", "MACINTOSH"},
    {"csshiftjis", "CP932"},
    {"csunicode", "UTF-16LE"},
    {"dos-874", "WINDOWS-874"},
    {"euc-kr", "CP949"},
    {"gb2312", "GB18030"},
    {"gb_2312", "GB18030"},
    {"gb_2312-80", "GB18030"},
    {"gbk", "GB18030"},
    {"ibm819", "WINDOWS-1252"},
    {"iso-10646-ucs-2", "UTF-16LE"},
    {"iso-8859-1", "WINDOWS-1252"},
    {"iso-8859-11", "WINDOWS-874"},
    {"iso-8859-8-i", "ISO-8859-8"},
    {"iso-8859-9", "WINDOWS-1254"},
    {"iso-ir-100", "WINDOWS-1252"},
    {"iso-ir-148", "WINDOWS-1254"},
    {"iso-ir-149", "CP949"},
    {"iso-ir-58", "GB18030"},
    {"iso8859-1", "WINDOWS-1252"},
    {"iso8859-11", "WINDOWS-874"},
    {"iso8859-9", "WINDOWS-1254"},
    {"iso88591", "WINDOWS-1252"},
    {"iso885911", "WINDOWS-874"},
    {"iso88599", "WINDOWS-1254"},
    {"iso_8859-1", "WINDOWS-1252"},
    {"iso_8859-1:1987", "WINDOWS-1252"},
    {"iso_8859-9", "WINDOWS-1254"},
    {"iso_8859-9:1989", "WINDOWS-1254"},
    {"koi", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"koi8-ru", "KOI8-U"},
    {"koi8_r", "KOI8-R"},
    {"korean", "CP949"},
    {"ks_c_5601-1987", "CP949"},
    {"ks_c_5601-1989", "CP949"},
    {"ksc5601", "CP949"},
    {"ksc_5601", "CP949"},
    {"l1", "WINDOWS-1252"},
    {"l5", "WINDOWS-1254"},
    {"latin1", "WINDOWS-1252"},
    {"latin5", "WINDOWS-1254"},
    {"logical", "ISO-8859-8"},
    {"mac", "MACINTOSH"},
    {"ms932", "CP932"},
    {"ms_kanji", "CP932"},
    {"shift-jis", "CP932"},
    {"shift_jis", "CP932"},
    {"sjis", "CP932"},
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
    {"windows-1252", "WINDOWS-1252"},
    {"windows-31j", "CP932"},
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
    {"x-x-big5", "BIG5-HKSCS"},
};

static_assert(std::ranges::is_sorted(kLabels, {}, &Label::label));

bool is_name_char(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '-' || c == '_' || c == '.' || c == ':' || c == '+';
}

bool is_utf16(std::string_view name) { return name == "UTF-16LE" || name == "UTF-16BE"; }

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
    const bool is_charset = ascii_lowered(trim(type.substr(at, equals - at))) == "charset";
    at = equals + 1;
    while (at < type.size() && is_html_space(type[at])) ++at;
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
    } else if (starts_with_ignoring_case(scan.bytes, scan.at, "<meta") && scan.at + 5 < scan.bytes.size() &&
               (is_html_space(scan.bytes[scan.at + 5]) || scan.bytes[scan.at + 5] == '/')) {
      scan.at += 5;
      if (auto charset = charset_of_meta_tag(scan)) return charset;
    } else if (scan.peek() == '<' && scan.at + 1 < scan.bytes.size() &&
               (is_ascii_alpha(scan.bytes[scan.at + 1]) ||
                (scan.bytes[scan.at + 1] == '/' && scan.at + 2 < scan.bytes.size() &&
                 is_ascii_alpha(scan.bytes[scan.at + 2])))) {
      // Another tag: its name, then its attributes, so a ">" or "<meta" inside a quoted value is not
      // taken for markup.
      while (!scan.done() && !is_html_space(scan.peek()) && scan.peek() != '>') ++scan.at;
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
  const std::string key = ascii_lowered(trim(label));
  if (key.empty() || !std::ranges::all_of(key, is_name_char)) return std::nullopt;
  auto found = std::ranges::lower_bound(kLabels, std::string_view(key), {}, &Label::label);
  if (found != std::end(kLabels) && found->label == key) return std::string(found->name);
  // "iso88592" and the like: the registry's spelling of ISO-8859-2 without separators.
  if (key.starts_with("iso8859") && key.size() > 7 && std::ranges::all_of(key.substr(7), is_ascii_digit)) {
    return "ISO-8859-" + key.substr(7);
  }
  return key;
}

std::string body_to_utf8(std::string_view bytes, std::string_view content_type) {
  const std::string type = media_type(content_type);
  const bool html = type.empty() || type == "text/html" || type == "application/xhtml+xml";
  enum Source { Header, Meta, Bom };
  const std::pair<Source, std::optional<std::string>> declared[] = {
      {Header, charset_from_content_type(content_type)},
      {Meta, html ? charset_from_meta(bytes) : std::nullopt},
      {Bom, charset_from_bom(bytes)},
  };
  for (const auto& [source, label] : declared) {
    if (!label) continue;
    auto name = charset_name_for_label(*label);
    if (!name) continue;
    // A meta tag that could be read as ASCII is not in UTF-16, whatever it says.
    if (source == Meta && is_utf16(*name)) name = "UTF-8";
    if (*name == "UTF-8") break;
    std::string_view text = bytes;
    if (is_utf16(*name)) {
      // The byte-order mark decides which UTF-16 it is, and is not part of the text.
      if (auto mark = charset_from_bom(text); mark && is_utf16(*mark)) {
        name = mark;
        text.remove_prefix(2);
      }
    }
    if (auto converted = sys::to_utf8(text, *name)) return to_valid_utf8(*converted);
  }
  return to_valid_utf8(bytes);
}

}  // namespace pressby
