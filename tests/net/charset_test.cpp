/*
 * Checks how a page's character set is found and how its bytes become UTF-8, from the single steps
 * up to downloads. Separate tests cover the header, meta tag, byte-order mark, label names and the
 * system converter, all on strings in memory. The last two start loopback servers: one serves a
 * table of pages by index and compares both the fetched text and a direct call of body_to_utf8,
 * the other fetches a story and posts for a summary.
 */
#include "net/charset.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "net/fetch.hpp"
#include "support/loopback_server.hpp"
#include "support/raw_server.hpp"
#include "sys/text_encoding.hpp"

namespace pressby::testing {
namespace {

using std::string_literals::operator""s;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Text as UTF-16 bytes, after a byte-order mark when asked for one.
std::string utf16(std::u16string_view text, bool big_endian, bool mark) {
  std::string out;
  // Splits a code unit into its two bytes and writes them in the asked order: U+00E9 gives 00 E9
  // big-endian and E9 00 little-endian.
  auto put = [&](char16_t unit) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  };
  // Written through put like any other unit, so U+FEFF comes out as FE FF or FF FE and tells the
  // byte order.
  if (mark) put(u'\uFEFF');
  // Works on code units, not characters, so a lone surrogate passes through unchanged, which the
  // converter test needs.
  for (char16_t unit : text) put(unit);
  return out;
}

// An absent value prints without quotes and an empty one as a bare pair of them, so the two cannot
// compare equal.
std::string show(const std::optional<std::string>& value) { return value ? "\"" + *value + "\"" : "(none)"; }

TEST(CharsetFromContentType, FindsTheParameterWhateverItsSpellingAndPlace) {
  struct Case {
    std::string_view content_type;
    std::optional<std::string> charset;
  };
  // charset must be the whole parameter name, in any case, so mycharset does not count. A quoted
  // title may hold a semicolon without ending its parameter, and a backslash in a quoted value
  // stands for the character after it.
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
  // Places the 21-byte latin1 tag around the 1,024-byte limit: 1,000 + 21 = 1,021 fits, while
  // 1,010 + 21 = 1,031 leaves the tag without its end, and such a tag does not count.
  const std::string padding(1024, ' ');
  struct Case {
    std::string name;
    std::string page;
    std::optional<std::string> charset;
  };
  // An empty charset passes the search on to the next meta tag, while within one tag the first of
  // two charset attributes wins. The slash in meta/charset separates name and attribute, but
  // metadata is another tag.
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
  // The bodies with NUL bytes need the s suffix, as a string made from a plain literal ends at the
  // first NUL. Two bytes of the three-byte UTF-8 mark are not enough.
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
  // Some labels map to a converter name of a wider set: gb2312 becomes GB18030. Others come back
  // merely in lower case, as koi8-r and even no-such-charset do, so a result does not prove that
  // the converter knows the name. Labels that are empty, hold an inner blank or carry a suffix
  // such as //TRANSLIT give nothing.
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
  // In CP932 the byte 93 opens a two-byte character, but a blank cannot complete it, so only the
  // 93 is replaced and the blank is kept. The single 00 after two UTF-16 units is half a unit and
  // gives one U+FFFD.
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
  // Refusal is an empty optional, not a string of U+FFFD, so a caller can tell an unknown name
  // from unreadable bytes.
  EXPECT_EQ(sys::to_utf8("abc", "no-such-charset"), std::nullopt);
  EXPECT_EQ(sys::to_utf8("abc", "UTF-8//TRANSLIT"), std::nullopt);
}

// Downloads through a loopback server: each page reaches the program as UTF-8, whatever its
// character set, declared in the header, in a meta tag or by a byte-order mark.
TEST(BodyToUtf8, DeclaredCharacterSetsAreConvertedOnDownload) {
  // Two literals, because E9 followed by an e would be read as one longer hex escape.
  const std::string latin1_page =
      "<p>Caf\xE9 cr\xE8me br\xFBl\xE9"
      "e</p>";
  struct Case {
    std::string name;
    std::string content_type;  // empty: no Content-Type header at all
    std::string body;
    std::string text;
  };
  // A UTF-16 mark is dropped from the text, while the UTF-8 mark in the last row is kept. An
  // unknown header name lets the meta tag decide, and with no meta tag the body is read as UTF-8,
  // where the lone E9 gives U+FFFD.
  const Case cases[] = {
      {"ISO-8859-1", "text/html; charset=ISO-8859-1", latin1_page, "<p>Café crème brûlée</p>"},
      {"windows-1252 curly quotes", "text/html; charset=windows-1252",
       "\x93Smart\x94 quotes\x85 \x80"
       "5 \x96 done",
       "“Smart” quotes… €5 – done"},
      {"Shift_JIS, backslash kept", "text/html; charset=\"Shift_JIS\"",
       "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83j\x83\x85\x81[\x83X C:\\path", "日本語のニュース C:\\path"},
      {"UTF-16LE by its byte-order mark", "text/html", utf16(u"<p>Grüße, 世界</p>", false, true), "<p>Grüße, 世界</p>"},
      {"UTF-16BE by its byte-order mark, untyped", "", utf16(u"<p>Grüße</p>", true, true), "<p>Grüße</p>"},
      {"utf-16 label, big-endian mark", "text/html; charset=utf-16", utf16(u"<p>é</p>", true, true), "<p>é</p>"},
      {"utf-16 label, no mark", "text/html; charset=utf-16", utf16(u"<p>é</p>", false, false), "<p>é</p>"},
      {"meta charset", "text/html", "<meta charset=\"windows-1252\"><p>Caf\xE9</p>",
       "<meta charset=\"windows-1252\"><p>Café</p>"},
      {"meta http-equiv", "text/html",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">\xF0\xD2\xC9\xD7\xC5\xD4",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">Привет"},
      {"the header wins over the meta tag", "text/html; charset=utf-8", "<meta charset=latin1>Caf\xC3\xA9",
       "<meta charset=latin1>Café"},
      {"an unknown header name leaves it to the meta tag", "text/html; charset=x-no-such-charset",
       "<meta charset=latin1>Caf\xE9", "<meta charset=latin1>Café"},
      {"an unknown name", "text/html; charset=x-no-such-charset", "<p>Caf\xE9</p>",
       "<p>Caf" + std::string(kReplacement) + "</p>"},
      {"a meta tag claiming UTF-16 means UTF-8", "text/html", "<meta charset=utf-16>Caf\xC3\xA9\xFF",
       "<meta charset=utf-16>Café" + std::string(kReplacement)},
      {"no meta tag in JSON", "application/json", "{\"text\":\"<meta charset=latin1>Caf\xC3\xA9\"}",
       "{\"text\":\"<meta charset=latin1>Café\"}"},
      {"undeclared invalid UTF-8, as always", "text/html", "caf\xE9 \xFF ok \xE2\x82",
       "caf" + std::string(kReplacement) + " " + std::string(kReplacement) + " ok " + std::string(kReplacement)},
      {"a UTF-8 byte-order mark stays, as always", "text/html", "\xEF\xBB\xBF<p>\xC3\xA9</p>", "\xEF\xBB\xBF<p>é</p>"},
  };
  // cases is captured by reference and declared before the server, so it is still there whenever
  // the handler runs.
  RawHttpServer server([&cases](const std::string& request) {
    // For GET /case/3 HTTP/1.1 the text from the 3 on goes to stoul, which stops at the blank.
    const std::size_t index = std::stoul(request.substr(request.find("/case/") + 6));
    const Case& c = cases[index];
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n";
    if (!c.content_type.empty()) head += "Content-Type: " + c.content_type + "\r\n";
    return head + "\r\n" + c.body;
  });
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(fetch_page_text(server.url("/case/" + std::to_string(i))), c.text) << c.name;
    // The same rules hold without the network.
    EXPECT_EQ(body_to_utf8(c.body, c.content_type), c.text) << c.name;
  }
}

// A story and a summary answer are converted the same way: the summary request is made from the
// converted story, so what the service reads is the page's own letters.
TEST(BodyToUtf8, StoriesAndSummaryAnswersAreConvertedToo) {
  LoopbackServer server;
  server.serve("/story",
               "<p>Caf\xE9 cr\xE8me br\xFBl\xE9"
               "e</p>",
               "text/html; charset=iso-8859-1");
  server.server().Post("/summarize", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"summary\":\"- Caf\xE9\"}", "application/json; charset=windows-1252");
  });
  // Both routes are registered before the server starts, so neither request can arrive ahead of
  // its handler.
  server.start();
  auto story = http_get(server.url("/story"));
  // A failed request has no response to read, so the test ends here with its description.
  ASSERT_TRUE(story) << story.error().description;
  EXPECT_EQ(story->body.value_or("(error)"), "<p>Café crème brûlée</p>");
  // The answer is in windows-1252 whatever is sent; a charset in the header applies to JSON as it
  // does to HTML.
  auto summary = http_post(server.url("/summarize"), {{"Content-Type", "application/json"}}, "{}");
  ASSERT_TRUE(summary) << summary.error().description;
  EXPECT_EQ(summary->body.value_or("(error)"), "{\"summary\":\"- Café\"}");
}

}  // namespace
}  // namespace pressby::testing
