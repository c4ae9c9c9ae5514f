/*
 * Runs character-set conversion over HTTP on a loopback server, where header and body arrive
 * through a socket. A table of pages is served by index and fetched one by one, and each row is
 * also given straight to body_to_utf8, so a difference between the two points at the download
 * path. Two more tests check that the names given for labels convert plain text, and that http_get
 * and http_post both convert their answers.
 */
#include "net/charset.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "net/fetch.hpp"
#include "net/utf16_bytes.hpp"
#include "support/http_server.hpp"
#include "sys/text_encoding.hpp"

namespace pressby::testing {
namespace {

using std::string_literals::operator""s;

// U+FFFD in UTF-8, expected once for each piece of input that does not convert.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Downloads through a loopback server: each page reaches the program as UTF-8, whatever its
// character set, declared in the header, in a meta tag or by a byte-order mark.
TEST(BodyToUtf8, DeclaredCharacterSetsAreConvertedOnDownload) {
  // The literal is split after E9 because a hex escape takes in every hex digit that follows, and
  // the next letter is an e.
  const std::string latin1_page =
      "<p>Caf\xE9 cr\xE8me br\xFBl\xE9"
      "e</p>";
  struct Case {
    std::string name;
    std::string content_type;  // empty: no Content-Type header at all
    std::string body;
    std::string text;
  };
  // The utf-16 label alone means little-endian, but a big-endian mark overrides it. In the
  // undeclared row, the cut-off E2 82 at the end gives one U+FFFD, not two.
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
      {"a UTF-8 byte-order mark is dropped", "text/html", "\xEF\xBB\xBF<p>\xC3\xA9</p>", "<p>é</p>"},
      {"a UTF-8 byte-order mark outweighs the header", "text/html; charset=iso-8859-1", "\xEF\xBB\xBF<p>\xC3\xA9</p>",
       "<p>é</p>"},
      {"a UTF-16 byte-order mark outweighs the header", "text/html; charset=utf-8", utf16(u"<p>Grüße</p>", false, true),
       "<p>Grüße</p>"},
  };
  // The handler returns the raw response. It reads cases by reference while the server runs, so
  // the table is declared first and outlives the server.
  HttpServer server([&cases](const std::string& request) {
    // Skips the six characters of /case/; stoul then stops at the blank after the number, so GET
    // /case/12 HTTP/1.1 gives 12.
    const std::size_t index = std::stoul(request.substr(request.find("/case/") + 6));
    const Case& c = cases[index];
    // The length comes from size(), since UTF-16 bodies hold NUL bytes.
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

// Every name a registry label comes to is one the system converter knows (but the two no converter has).
TEST(CharsetNameForLabel, EveryNameIsOneTheConverterKnows) {
  for (std::string_view label :
       {"utf-8",        "ibm866",       "iso-8859-2",   "iso-8859-3",   "iso-8859-4",     "iso-8859-5",
        "iso-8859-6",   "iso-8859-7",   "iso-8859-8",   "iso-8859-8-i", "iso-8859-10",    "iso-8859-13",
        "iso-8859-14",  "iso-8859-15",  "iso-8859-16",  "koi8-r",       "koi8-u",         "macintosh",
        "windows-874",  "windows-1250", "windows-1251", "windows-1252", "windows-1253",   "windows-1254",
        "windows-1255", "windows-1256", "windows-1257", "windows-1258", "x-mac-cyrillic", "gbk",
        "gb18030",      "big5",         "euc-jp",       "iso-2022-jp",  "shift_jis",      "euc-kr",
        "utf-16be",     "utf-16le"}) {
    auto name = charset_name_for_label(label);
    // Ends the test on a missing name, because the next steps dereference it.
    ASSERT_TRUE(name) << label;
    // UTF-16 needs two bytes a letter; the other sets listed write abc as ASCII does.
    const std::string bytes = name->starts_with("UTF-16") ? utf16(u"abc", *name == "UTF-16BE", false) : "abc";
    EXPECT_EQ(sys::to_utf8(bytes, *name).value_or("(unknown)"), "abc") << label;
  }
}

// A story and a summary answer are converted the same way: the summary request is made from the
// converted story, so what the service reads is the page's own letters.
TEST(BodyToUtf8, StoriesAndSummaryAnswersAreConvertedToo) {
  HttpServer server;
  server.serve("/story",
               "<p>Caf\xE9 cr\xE8me br\xFBl\xE9"
               "e</p>",
               "text/html; charset=iso-8859-1");
  // Only the header can name the set here: no meta tag is looked for in JSON.
  server.post("/summarize", [](const RecordedRequest&, Reply& res) {
    res.set_content("{\"summary\":\"- Caf\xE9\"}", "application/json; charset=windows-1252");
  });
  auto story = http_get(server.url("/story"));
  // Stops before story is dereferenced if the request failed.
  ASSERT_TRUE(story) << story.error().description;
  // A body without text shows up as (error) in the mismatch rather than as an exception.
  EXPECT_EQ(story->body.value_or("(error)"), "<p>Café crème brûlée</p>");
  // The handler ignores what it is sent, so this checks only the conversion of the answer.
  auto summary = http_post(server.url("/summarize"), {{"Content-Type", "application/json"}}, "{}");
  ASSERT_TRUE(summary) << summary.error().description;
  EXPECT_EQ(summary->body.value_or("(error)"), "{\"summary\":\"- Café\"}");
}

}  // namespace
}  // namespace pressby::testing
