/*
 * Covers the choice of a page's character set and its conversion to UTF-8. The first tests take
 * the steps one at a time: the charset named by a Content-Type header, a meta tag or a byte-order
 * mark, and the converter name a label comes to. The BodyToUtf8 tests then run the whole path on
 * bodies in memory, first for the order of those sources, then for the size limit. The last tests
 * call the system converter directly.
 */
#include "net/charset.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "net/fetch.hpp"
#include "net/utf16_bytes.hpp"
#include "sys/text_encoding.hpp"

namespace pressby::testing {
namespace {

using std::string_literals::operator""s;

// Three bytes long, which the expected sizes in the tests with a limit count on.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Quotes a value, so an absent one, an empty one and one spelling out (none) all read differently
// in a failure.
std::string show(const std::optional<std::string>& value) { return value ? "\"" + *value + "\"" : "(none)"; }

TEST(CharsetFromContentType, FindsTheParameterWhateverItsSpellingAndPlace) {
  struct Case {
    std::string_view content_type;
    std::optional<std::string> charset;
  };
  // A semicolon inside quotes does not split parameters, so the latin1 in the title is passed
  // over. The value keeps its case, loses its quotes and backslash escapes, and counts as absent
  // when empty.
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
  // The latin1 meta tag put after this padding is 21 bytes long: after 1,000 blanks it ends at
  // byte 1,021 and counts, after 1,010 it would end at 1,031 and is cut off, after 1,024 it is not
  // reached.
  const std::string padding(1024, ' ');
  struct Case {
    std::string name;
    std::string page;
    std::optional<std::string> charset;
  };
  // Names come back in lower case here. A content attribute counts only beside an http-equiv of
  // content-type, in either order; otherwise the search goes on to the next meta tag. Comments and
  // quoted attribute values are stepped over whole, so a tag inside them is not seen.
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
  // The s suffix keeps the NUL bytes; built from a plain literal, the UTF-16BE body would end
  // right after its mark. A mark counts only when complete and at the very start.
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
  // Case and blanks around a label do not matter, but a blank inside does. The result is the name
  // to give the converter, often of a wider set than the label says: latin1 and us-ascii both
  // become WINDOWS-1252. The results replacement and x-user-defined stand for special treatment,
  // which the BodyToUtf8 rows show.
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
      {"latin2", "ISO-8859-2"},
      {"KOI8-R", "KOI8-R"},
      {"iso-8859-15", "ISO-8859-15"},
      {"euc-kr", "CP949"},
      {"x-mac-ukrainian", "MAC-CYRILLIC"},
      {"ISO-2022-KR", "replacement"},
      {"hz-gb-2312", "replacement"},
      {"x-user-defined", "x-user-defined"},
      // Outside the registry, even where the converter would know them.
      {"no-such-charset", std::nullopt},
      {"tscii", std::nullopt},
      {"cp437", std::nullopt},
      {"utf-32", std::nullopt},
      {"utf-7", std::nullopt},
      {"iso-8859-1-windows-3.1-latin-1", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"utf-8//TRANSLIT", std::nullopt},
      {"latin 1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(show(charset_name_for_label(c.label)), show(c.name)) << c.label;
}

// The order browsers follow: a byte-order mark, then the header, then the meta tag, then UTF-8; only
// labels of the registry count.
TEST(BodyToUtf8, AByteOrderMarkDecidesThenTheHeaderThenTheMetaTag) {
  struct Case {
    std::string name;
    std::string content_type;
    std::string body;
    std::string text;
  };
  // A meta tag naming UTF-16 or UTF-32 means UTF-8 and ends the search; had the latin1 tag after
  // it counted, C3 A9 would give two letters. For x-user-defined in a header, byte FF becomes F780
  // + (FF - 80) = F7FF, but in a meta tag that name means windows-1252, where 80 is the euro sign.
  // An encoding browsers refuse turns the whole body into one U+FFFD.
  const Case cases[] = {
      {"a UTF-8 mark outweighs a Latin-1 header", "text/html; charset=iso-8859-1", "\xEF\xBB\xBF<p>Caf\xC3\xA9</p>",
       "<p>Café</p>"},
      {"a UTF-16LE mark outweighs a UTF-8 header", "text/html; charset=utf-8", utf16(u"<p>Grüße</p>", false, true),
       "<p>Grüße</p>"},
      {"a UTF-16BE mark outweighs a meta tag", "text/html", utf16(u"<meta charset=latin1><p>é</p>", true, true),
       "<meta charset=latin1><p>é</p>"},
      {"a UTF-8 mark outweighs a meta tag", "text/html", "\xEF\xBB\xBF<meta charset=windows-1252>\xC3\xA9",
       "<meta charset=windows-1252>é"},
      {"a UTF-8 mark on an undeclared body is dropped", "",
       "\xEF\xBB\xBF"
       "abc",
       "abc"},
      {"the header outweighs the meta tag", "text/html; charset=windows-1252", "<meta charset=utf-8>Caf\xE9",
       "<meta charset=utf-8>Café"},
      {"a header label outside the registry leaves it to the meta tag", "text/html; charset=tscii",
       "<meta charset=koi8-r>\xF0\xD2\xC9\xD7\xC5\xD4", "<meta charset=koi8-r>Привет"},
      {"a header label outside the registry is not read", "text/html; charset=cp437", "Caf\x82",
       "Caf" + std::string(kReplacement)},
      {"a meta label outside the registry leaves it to the next meta tag", "text/html",
       "<meta charset=tscii><meta charset=latin1>Caf\xE9", "<meta charset=tscii><meta charset=latin1>Café"},
      {"a meta tag naming UTF-32 means UTF-8", "text/html", "<meta charset=utf-32><meta charset=latin1>\xC3\xA9",
       "<meta charset=utf-32><meta charset=latin1>é"},
      {"a meta tag naming UTF-16BE means UTF-8", "", "<meta charset=utf-16be>\xC3\xA9", "<meta charset=utf-16be>é"},
      {"a meta tag naming x-user-defined means windows-1252", "text/html", "<meta charset=x-user-defined>\x80",
       "<meta charset=x-user-defined>€"},
      {"a header naming x-user-defined", "text/plain; charset=x-user-defined", "a\x80\xFF", "a\uF780\uF7FF"},
      {"a header naming an encoding browsers refuse", "text/html; charset=iso-2022-kr", "<p>\x1B$)C\x0E!!</p>",
       std::string(kReplacement)},
      {"no meta tag outside HTML", "application/json", "{\"a\":\"<meta charset=latin1>\xC3\xA9\"}",
       "{\"a\":\"<meta charset=latin1>é\"}"},
      {"a utf-16 header without a mark is little-endian", "text/html; charset=utf-16", utf16(u"<p>é</p>", false, false),
       "<p>é</p>"},
      {"nothing declared: UTF-8", "text/html", "Caf\xC3\xA9 \xE9", "Café " + std::string(kReplacement)},
  };
  for (const auto& c : cases) EXPECT_EQ(body_to_utf8(c.body, c.content_type), c.text) << c.name;
}

// A page costs what a page of the same size in UTF-8 costs: the text is cut after the last whole
// character within the limit, whatever the character set made of the bytes.
TEST(BodyToUtf8, TheTextEndsAfterTheLastWholeCharacterWithinTheLimit) {
  struct Case {
    std::string name;
    std::string content_type;
    std::string body;
    // Counts bytes of the converted text, not of the body.
    std::size_t limit;
    std::string text;
  };
  const std::string replacements = std::string(kReplacement) + std::string(kReplacement);
  // Caf and two E9 bytes make 3 + 2 + 2 = 7 bytes of UTF-8, so a limit of 4 leaves 3 and limits of
  // 5 and 6 both leave 5. Three FF bytes would need 9, so a limit of 8 keeps two marks of 6 bytes
  // together.
  const Case cases[] = {
      {"Latin-1, a letter short of the limit", "text/html; charset=latin1", "Caf\xE9\xE9", 4, "Caf"},
      {"Latin-1, a letter at the limit", "text/html; charset=latin1", "Caf\xE9\xE9", 5, "Café"},
      {"Latin-1, between two letters", "text/html; charset=latin1", "Caf\xE9\xE9", 6, "Café"},
      {"UTF-8", "text/html", "日本語", 8, "日本"},
      {"invalid UTF-8 grows into U+FFFD", "", "\xFF\xFF\xFF", 8, replacements},
      {"a UTF-8 mark is not counted", "",
       "\xEF\xBB\xBF"
       "abc",
       2, "ab"},
      {"UTF-16, a character of four bytes", "text/html", utf16(u"a\U0001F600b", false, true), 4, "a"},
      {"UTF-16, the same with room", "text/html", utf16(u"a\U0001F600b", false, true), 5, "a\U0001F600"},
      {"Shift_JIS", "text/html; charset=shift_jis", "\x93\xFA\x96{", 5, "日"},
      {"x-user-defined", "text/html; charset=x-user-defined", "a\x80\x80", 6, "a\uF780"},
      {"no room for the one U+FFFD", "text/html; charset=iso-2022-kr", "abc", 2, ""},
      {"no room at all", "text/html; charset=latin1", "abc", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(body_to_utf8(c.body, c.content_type, c.limit), c.text) << c.name;

  // Under the download limit, bodies as large as a download may be and growing the most their
  // character sets let them.
  struct Large {
    std::string name;
    std::string content_type;
    char byte;
    std::string_view character;
  };
  // One byte in becomes two or three out, so a body of kBodyLimit bytes would otherwise give text
  // two or three times the limit.
  const Large large[] = {
      {"windows-1252, two bytes a letter", "text/html; charset=windows-1252", '\xE9', "é"},
      {"undeclared invalid bytes, three a U+FFFD", "text/html", '\xFF', kReplacement},
  };
  for (const auto& c : large) {
    const std::string text = body_to_utf8(std::string(kBodyLimit, c.byte), c.content_type);
    // The largest multiple of the character's size within the limit: for a three-byte character
    // and a limit of 10 it would be 10 - 1 = 9. The call passes no limit, so this also pins down
    // the default.
    EXPECT_EQ(text.size(), kBodyLimit - kBodyLimit % c.character.size()) << c.name;
    EXPECT_TRUE(text.ends_with(c.character)) << c.name;
  }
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
  // A Shift_JIS lead byte before a blank costs only itself: the blank survives and the next
  // character converts. A lone surrogate is two bytes but one code unit, so it gives one U+FFFD.
  // Its literal is split because a hex escape takes in every hex digit after it, b included.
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
    // The fallback text makes a refused charset name show as an ordinary mismatch.
    EXPECT_EQ(sys::to_utf8(c.bytes, c.charset).value_or("(unknown)"), c.text) << c.name;
  }
  // An unknown name, or one with a suffix that iconv would take as an option, gives no text at
  // all, even for plain ASCII.
  EXPECT_EQ(sys::to_utf8("abc", "no-such-charset"), std::nullopt);
  EXPECT_EQ(sys::to_utf8("abc", "UTF-8//TRANSLIT"), std::nullopt);
}

TEST(ToUtf8, StopsAfterTheLastWholeCharacterWithinTheLimit) {
  struct Case {
    std::string name;
    std::string charset;
    std::string bytes;
    std::size_t limit;
    std::string text;
  };
  // Conversion stops at the first character that does not fit, even if a later one would: with a
  // limit of 3, a and a U+FFFD need 4, so z is not tried. The bytes a, 0, 0 are one whole unit and
  // half of another, whose U+FFFD would also bring the text to 4.
  const Case cases[] = {
      {"a letter that would pass it", "WINDOWS-1252", "Caf\xE9", 4, "Caf"},
      {"a letter that reaches it", "WINDOWS-1252", "Caf\xE9", 5, "Café"},
      {"a U+FFFD that would pass it", "WINDOWS-1252", "a\x81z", 3, "a"},
      {"a U+FFFD that reaches it", "WINDOWS-1252", "a\x81z", 4, "a"s + std::string(kReplacement)},
      {"a double-byte character", "CP932", "\x93\xFA\x96{", 5, "日"},
      {"a surrogate pair", "UTF-16LE", utf16(u"a\U0001F600", false, false), 4, "a"},
      {"a cut-off unit at the end", "UTF-16LE", "a\0\0"s, 3, "a"},
      {"no room", "KOI8-R", "abc", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sys::to_utf8(c.bytes, c.charset, c.limit).value_or("(unknown)"), c.text) << c.name;
  }
}

}  // namespace
}  // namespace pressby::testing
