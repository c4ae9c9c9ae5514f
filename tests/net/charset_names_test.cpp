#include "net/charset.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "sys/text_encoding.hpp"

namespace pressby::testing {
namespace {

using std::string_literals::operator""s;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Text as UTF-16 bytes, after a byte-order mark when asked for one.
std::string utf16(std::u16string_view text, bool big_endian, bool mark) {
  std::string out;
  auto put = [&](char16_t unit) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  };
  if (mark) put(u'\uFEFF');
  for (char16_t unit : text) put(unit);
  return out;
}

std::string show(const std::optional<std::string>& value) { return value ? "\"" + *value + "\"" : "(none)"; }

TEST(CharsetFromContentType, FindsTheParameterWhateverItsSpellingAndPlace) {
  struct Case {
    std::string_view content_type;
    std::optional<std::string> charset;
  };
  const Case cases[] = {
      {"text/html; charset=ISO-8859-1", "ISO-8859-1"},
      {"text/html;charset=\"Shift_JIS\"", "Shift_JIS"},
      {"text/html; CharSet=windows-1252 ; level=1", "windows-1252"},
      {"text/html; level=1; charset=koi8-r", "koi8-r"},
      {"text/html; title=\"a;charset=latin1\"; charset=utf-8", "utf-8"},
      {"text/html; flag; charset=gbk", "gbk"},
      {"text/html; charset=\"utf\\\"8\"", "utf\"8"},
      {"text/html; charset=  euc-jp  ", "euc-jp"},
      {"text/html", std::nullopt},
      {"", std::nullopt},
      {"text/html; charset=", std::nullopt},
      {"text/html; charset=\"\"", std::nullopt},
      {"text/html; mycharset=latin1", std::nullopt},
      {"text/html; charset", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(charset_from_content_type(c.content_type)), show(c.charset)) << c.content_type;
  }
}

TEST(CharsetFromMeta, FindsTheDeclarationTheWayBrowsersPrescan) {
  const std::string padding(1024, ' ');
  struct Case {
    std::string name;
    std::string page;
    std::optional<std::string> charset;
  };
  const Case cases[] = {
      {"charset attribute", "<!doctype html><html><head><meta charset=\"ISO-8859-1\">", "iso-8859-1"},
      {"upper case, unquoted", "<HTML><META CHARSET=Shift_JIS>", "shift_jis"},
      {"single quotes, self-closing", "<meta name='x'/><meta charset='euc-jp'/>", "euc-jp"},
      {"http-equiv first", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">",
       "windows-1252"},
      {"content first", "<meta content=\"text/html;charset = 'cp1251'\" http-equiv=content-type>", "cp1251"},
      {"content without http-equiv", "<meta content=\"text/html; charset=koi8-r\"><meta charset=gbk>", "gbk"},
      {"http-equiv of another kind", "<meta http-equiv=refresh content=\"0; charset=koi8-r\">", std::nullopt},
      {"the first charset attribute counts", "<meta charset=latin1 charset=utf-8>", "latin1"},
      {"an empty one is passed over", "<meta charset=\"\"><meta charset=big5>", "big5"},
      {"inside a comment", "<!-- <meta charset=latin1> --><meta charset=utf-8>", "utf-8"},
      {"an unclosed comment hides the rest", "<!-- <meta charset=latin1>", std::nullopt},
      {"inside another tag's attribute", "<title x=\"<meta charset=latin1>\">t</title><meta charset=gbk>", "gbk"},
      {"a longer tag name", "<metadata charset=latin1><meta/charset=gb2312>", "gb2312"},
      {"processing instruction and end tag", "<?xml version=\"1.0\"?></p><meta charset=koi8-u>", "koi8-u"},
      {"none", "<html><head><title>Caf\xE9</title></head>", std::nullopt},
      {"beyond the first 1,024 bytes", padding + "<meta charset=latin1>", std::nullopt},
      {"cut off by the 1,024th byte", padding.substr(0, 1010) + "<meta charset=latin1>", std::nullopt},
      {"ending just inside", padding.substr(0, 1000) + "<meta charset=latin1>", "latin1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(charset_from_meta(c.page)), show(c.charset)) << c.name;
  }
}

TEST(CharsetFromBom, KnowsTheThreeMarks) {
  struct Case {
    std::string body;
    std::optional<std::string> charset;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF<p>", "UTF-8"},  {"\xFF\xFE<\0"s, "UTF-16LE"}, {"\xFE\xFF\0<"s, "UTF-16BE"},
      {"<p>\xFF\xFE", std::nullopt}, {"\xEF\xBB", std::nullopt},   {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(show(charset_from_bom(c.body)), show(c.charset)) << c.body;
}

TEST(CharsetNameForLabel, ReadsLabelsAsBrowsersDo) {
  struct Case {
    std::string_view label;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"utf-8", "UTF-8"},
      {"UTF8", "UTF-8"},
      {" latin1 ", "WINDOWS-1252"},
      {"ISO-8859-1", "WINDOWS-1252"},
      {"us-ascii", "WINDOWS-1252"},
      {"windows-1252", "WINDOWS-1252"},
      {"Shift_JIS", "CP932"},
      {"x-sjis", "CP932"},
      {"utf-16", "UTF-16LE"},
      {"UTF-16BE", "UTF-16BE"},
      {"gb2312", "GB18030"},
      {"x-cp1251", "WINDOWS-1251"},
      {"iso88592", "ISO-8859-2"},
      {"KOI8-R", "koi8-r"},
      {"iso-8859-15", "iso-8859-15"},
      {"no-such-charset", "no-such-charset"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"utf-8//TRANSLIT", std::nullopt},
      {"latin 1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(show(charset_name_for_label(c.label)), show(c.name)) << c.label;
}

// The system converter: bytes that do not convert become one U+FFFD each and the rest still converts,
// in step with the code units.
TEST(ToUtf8, ReplacesWhatDoesNotConvertAndKeepsGoing) {
  struct Case {
    std::string name;
    std::string charset;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"latin letters", "WINDOWS-1252", "Caf\xE9", "Café"},
      {"a byte windows-1252 lacks", "WINDOWS-1252", "a\x81z", "a"s + std::string(kReplacement) + "z"},
      {"a lone Shift_JIS lead byte at the end", "CP932", "\x93\xFA\x93", "日" + std::string(kReplacement)},
      {"a Shift_JIS lead byte before ASCII", "CP932", "\x93 \x96{", std::string(kReplacement) + " 本"},
      {"a lone UTF-16 surrogate", "UTF-16LE",
       utf16(u"a\xD800"
             "b",
             false, false),
       "a" + std::string(kReplacement) + "b"},
      {"an odd byte at the end of UTF-16", "UTF-16BE", utf16(u"ab", true, false) + "\x00"s,
       "ab" + std::string(kReplacement)},
      {"nothing", "KOI8-R", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sys::to_utf8(c.bytes, c.charset).value_or("(unknown)"), c.text) << c.name;
  }
  EXPECT_EQ(sys::to_utf8("abc", "no-such-charset"), std::nullopt);
  EXPECT_EQ(sys::to_utf8("abc", "UTF-8//TRANSLIT"), std::nullopt);
}

}  // namespace
}  // namespace pressby::testing
