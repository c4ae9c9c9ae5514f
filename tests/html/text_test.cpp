/*
 * Holds html_to_text to exact output for tables of HTML, and find_named_reference to the reference
 * table it searches. Most tests list input and expected text in a local array and pass its bounds
 * to one helper, which compares row by row. Two tests build long inputs in loops, growing the
 * expected text beside the HTML.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "html/entities.hpp"
#include "html/text.hpp"

namespace pressby::html {
namespace {

struct Case {
  std::string_view html;
  std::string_view text;
};

// EXPECT_EQ lets the remaining rows run after a mismatch. Every failure reports the same source
// line, so the streamed input is what tells the rows apart.
void expect_cases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(html_to_text(c->html), c->text) << "input: " << c->html;
  }
}

// A break tag adds its breaks unless the text already ends in two. A br and then a p add one and
// two, giving three, while an h2 after a p adds none. A link without a closing tag leaves only its
// address.
TEST(HtmlToText, ConvertsTheDocumentedExamples) {
  const Case cases[] = {
      {"", ""},
      {" \t\r\n \f\v ", ""},
      {"Hello<br>world", "Hello\r\nworld"},
      {"<p>Hello</p><p>world</p>", "Hello\r\n\r\nworld"},
      {"a<p><h2>b", "a\r\n\r\nb"},
      {"a<br><p>b", "a\r\n\r\n\r\nb"},
      {"a<p> b", "a\r\n\r\n b"},
      {"1 < 2", "1 < 2"},
      {"a <> b", "a <> b"},
      {"<script>x</SCRIPT>y", "y"},
      {"a<style>p { color: red }</style", "a"},
      {"a<style>p { color: red }", "a"},
      {"<!-- note -->text", "text"},
      {"x<!-- a <b>b</b>", "x"},
      {"<!--x-->text", "text"},
      {R"(<a href="/x">Read More</a>)", "Read More (/x)"},
      {"<a href='/x'>/x</a>", "/x"},
      {"<a href=/x>Go</a>", "Go"},
      {R"(<a name="top"><b>Top</b></a>)", "<b>Top</b>"},
      {R"~(<a href="javascript:void(0)">Menu</a>)~", "Menu"},
      {R"(<a href="/x">text)", "/x"},
      {R"(<A HREF="/x">Go</A>)", "Go"},
      {"&lt;b&gt;", "<b>"},
      {"&eacute;", "\u00e9"},
      {"&#233;", "\u00e9"},
      {"&#xE9;", "\u00e9"},
      {"&#XE9;", "&#XE9;"},
      {"&#32;", "&#32;"},
      {"&bogus;", "&bogus;"},
      {"AT&T", "AT&T"},
      {"&nbsp;", "\u00a0"},
      {"&amp;amp;", "&amp;"},
      {"fish &amp chips", "fish &chips"},
      {R"(<a href="a?x=1&amp;y=2">q</a>)", "q (a?x=1&y=2)"},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

// White space collapses before references are decoded, so a no-break space written as a reference
// survives next to a blank.
TEST(HtmlToText, CollapsesEveryUnicodeWhiteSpaceButNothingElse) {
  const Case cases[] = {
      {"  a \t\n b  ", "a b"},
      {"a\u0085\u00a0\u1680b", "a b"},
      {"a\u2000\u2005\u200a\u2028\u2029\u202f\u205f\u3000b", "a b"},
      // Neighbours of white-space characters that share their lead bytes are text.
      {"a\u00a9\u200b\u2030\u3001\u1681b", "a\u00a9\u200b\u2030\u3001\u1681b"},
      // Information separators are not White_Space.
      {"a\x1c\x1d\x1e\x1f b", "a\x1c\x1d\x1e\x1f b"},
      // Line breaks of the input never survive; breaks come from tags and references only.
      {"a\r\n\r\nb", "a b"},
      {"a&Tab;b&NewLine;c", "a\tb\nc"},
      {"a&nbsp; b", "a\u00a0 b"},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

TEST(HtmlToText, CollapsesWhiteSpaceAtEveryPositionOfLongText) {
  // Long runs are copied many bytes at a time: put every separator at every offset of such a run.
  const std::string_view separators[] = {" ", "  ", "\t", "\r\n", " \n ", "\u00a0", "\u3000", "\u2003 ", "\u0085"};
  const std::string_view words[] = {"x", "caf\u00e9", "\u65e5\u672c", "\u00a9\u2030", "0123456789abcdef"};
  // Runs of lead + i letters, from 0 to 50, move the word ends across the blocks that are copied
  // at once.
  for (std::size_t lead = 0; lead < 40; ++lead) {
    for (const std::string_view separator : separators) {
      std::string html(separator);
      std::string expected;
      for (std::size_t i = 0; i < 12; ++i) {
        const std::string word = std::string(lead + i, 'w') + std::string(words[i % std::size(words)]);
        html += word;
        html += separator;
        expected += (i == 0 ? "" : " ") + word;
      }
      ASSERT_EQ(html_to_text(html), expected) << "lead " << lead << ", separator " << separator;
    }
  }
}

// br counts with or without its slash, but p/ is not p. Closing tags of lists and headings break
// the line, those of p and li do not.
TEST(HtmlToText, BreakTagsMatchTheirExactLowerCasedName) {
  const Case cases[] = {
      {"a<br/>b", "a\r\nb"},
      {"a<br />b", "a\r\nb"},
      {"a<BR>b", "a\r\nb"},
      {"a<li>b", "a\r\nb"},
      {"a</ol>b</UL>c", "a\r\nb\r\nc"},
      {"a<p class=x>b", "a\r\n\r\nb"},
      {"a<p/>b", "ab"},
      {"a<H6>b</h3>c", "a\r\n\r\nb\r\n\r\nc"},
      {"a<h7>b<h0>c", "abc"},
      {"a</p>b</li>c<div>d<span>e<!doctype html>f", "abcdef"},
      {"<br><p>a", "a"},
      {"a<br><br>b", "a\r\n\r\nb"},
      {"a<p><br>b", "a\r\n\r\nb"},
      {"a<br><br><br>b", "a\r\n\r\nb"},
      // Text between tags is appended as it is, its leading blank included.
      {"<b> a</b>", " a"},
      {"<p> a", " a"},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

// The skip looks for the start of the closing tag, then for the next '>', so an end tag without
// one drops the rest. A comment's end may reuse the dashes of its opening.
TEST(HtmlToText, DropsHeadStyleScriptAndCommentsUpToTheirFirstEnd) {
  const Case cases[] = {
      {"<head><title>t</title></head>body", "body"},
      {"<script>a</script>b<script>c</script>d", "bd"},
      {"<script>if (a < b) x();</script >z", "z"},
      // Nesting is not counted: the first closing tag of the same name ends the skip.
      {"<style><style>a</style>b</style>c", "bc"},
      // The closing tag's name is a prefix search.
      {"<head>a</header>b", "b"},
      {"<script>a</scriptx", ""},
      {"<script type=x>a</script>b", "b"},
      {"a<!-- x -- y -->b", "ab"},
      {"a<!-- x > y -->b", "ab"},
      {"a<!-->b", "ab"},
      {"a<!---->b", "ab"},
      {"a<!-- <p> -->b", "ab"},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

// The first href found in the tag counts, even inside data-href, and a later one is not tried if
// it is unusable. The address is decoded before it is compared with the still undecoded text: an
// address &#x2F;x with text /x gives /x alone, the reverse gives /x (/x).
TEST(HtmlToText, WritesLinksAsTextAndAddress) {
  const Case cases[] = {
      {R"(<a class="x" href = "/y" id=z>Y</a>)", "Y (/y)"},
      {R"(<a data-href="/d">D</a>)", "D (/d)"},
      {R"(<a data-hrefx="/d" href="/y">D</a>)", "D"},
      {R"(<a href="/x>Go</a>)", "Go"},
      {R"(<a href='/x"'>Go</a>)", "Go (/x\")"},
      {"<a href=\"/x\">  Go  </a>", "Go (/x)"},
      {"<a href=\"/x\"><b>Go</b> &amp; <i>see</i></a>", "Go & see (/x)"},
      {"<a href=\"&#x2F;x\">/x</a>", "/x"},
      {"<a href=\"/x\">&#x2F;x</a>", "/x (/x)"},
      {"<a href=\"/x\"></a>", "(/x)"},
      {"a <a href=\"/x\"></a>", "a  (/x)"},
      {"<p><a href=\"/x\"></a>", "(/x)"},
      {"<a href=\"/x\">Go</A >z", "Go (/x)z"},
      {"<a href=\"/x\">Go</abbr>z", "Go (/x)z"},
      {"<a href=\"/x\">Go</a", "Go (/x)"},
      {"<a href=\"\">Go</a>", "Go ()"},
      {"<a href=\"JavaScript:x\">Go</a>", "Go (JavaScript:x)"},
      {"<a>Go</a>", "Go"},
      {"a<a>", "a"},
      {"<a href=\"/x\">a <a href=\"/y\">b</a>", "a /y (/x)"},
      {"x</a>y", "xy"},
      {"<a href=\"/x\">&nbsp;Go</a>", "Go (/x)"},
      {"a<a href=\"/x\">&nbsp;Go</a>", "a\u00a0Go (/x)"},
      {"<a href=\"&nbsp;/x\">&nbsp;/x</a>", "/x (\u00a0/x)"},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

// A reference may end at a semicolon or a blank, which is consumed, so &#x41 B gives AB. Numeric
// references to tab, line feed, carriage return and space stay as written. So does NotEqualTilde:
// HTML gives it two characters and a table entry holds one.
TEST(HtmlToText, DecodesCharacterReferencesOnce) {
  const Case cases[] = {
      {"&AMP;&amp;&Amp;", "&&&Amp;"},
      {"&lt&gt", "<>"},
      {"&amp &amp;x", "&&x"},
      {"a & b", "a & b"},
      {"a &; b", "a &; b"},
      {"&&amp;", "&&"},
      {"&CounterClockwiseContourIntegral;", "\u2233"},
      {"&CounterClockwiseContourIntegralX;", "&CounterClockwiseContourIntegralX;"},
      {"&NotEqualTilde;", "&NotEqualTilde;"},
      {"&#65;&#x41;&#+65;&#x+41;&#0065;&#x0041;", "AAAAAA"},
      {"&#x1F600;&#128512;", "\U0001F600\U0001F600"},
      {"&#x10FFFF;", "\U0010FFFF"},
      {"&#x110000;&#xD800;&#xDFFF;", "&#x110000;&#xD800;&#xDFFF;"},
      {"&#9;&#10;&#13;&#x20;&#xa;", "&#9;&#10;&#13;&#x20;&#xa;"},
      {"&#11;", "\v"},
      {"&#4294967295;&#4294967296;", "&#4294967295;&#4294967296;"},
      {"&#x;&#;&#+;&#-1;&#1a;&#xg;", "&#x;&#;&#+;&#-1;&#1a;&#xg;"},
      {"&#", "&#"},
      {"&", "&"},
      {"&#x41 B", "AB"},
      {"&#65X", "&#65X"},
      {"&eacute<br>&eacute", "\u00e9\r\n\u00e9"},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

// With no '>' to follow, a '<' is text. In the row with two '<' before b, the first belongs to the
// tag and vanishes with it.
TEST(HtmlToText, KeepsStrayAngleBracketsAsText) {
  const Case cases[] = {
      {"a < b < c", "a < b < c"}, {"<<<", "<<<"}, {"<<b>x", "x"}, {"a<>", "a<>"}, {"x>y", "x>y"}, {"<b", "<b"},
      {"&lt<x", "<<x"},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

// E3 80 80 is the ideographic space and is dropped at the start, but the cut-off E3 80 must pass
// through without a read beyond the end.
TEST(HtmlToText, SurvivesTruncatedAndInvalidUtf8) {
  const Case cases[] = {
      {"a\xe2\x80", "a\xe2\x80"},
      {"a\xc2", "a\xc2"},
      {"\xe3\x80\x80\xe3\x80", "\xe3\x80"},
      {"\xff<b>\xfe", "\xff\xfe"},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

TEST(HtmlToText, ConvertsManyLinksAndUnclosedTagsInOnePass) {
  std::string html;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    html += "<li><a href=\"/n" + std::to_string(i) + "\">Story " + std::to_string(i) + "</a>";
    // The first li adds no break, as the output is still empty.
    expected += (i == 0 ? "" : "\r\n") + std::string("Story ") + std::to_string(i) + " (/n" + std::to_string(i) + ")";
  }
  EXPECT_EQ(html_to_text(html), expected);
  // Searching afresh for a '>' from each bracket would read about 20 billion bytes, which would
  // show only as a very slow test: nothing here measures time.
  const std::string brackets(200000, '<');
  EXPECT_EQ(html_to_text(brackets), brackets);
}

TEST(NamedReferences, TableIsSortedByBytesAndHoldsSingleCharacters) {
  EXPECT_TRUE(std::is_sorted(std::begin(kNamedReferences), std::end(kNamedReferences),
                             [](const NamedReference& a, const NamedReference& b) { return a.name < b.name; }));
  // is_sorted accepts equal neighbours, so duplicates need their own check. Comparing neighbours
  // is enough only because the table is sorted.
  EXPECT_TRUE(std::adjacent_find(std::begin(kNamedReferences), std::end(kNamedReferences),
                                 [](const NamedReference& a, const NamedReference& b) { return a.name == b.name; }) ==
              std::end(kNamedReferences));
  // Finding each entry by its own name shows that no row is beyond the search's reach.
  for (const NamedReference& entry : kNamedReferences) {
    EXPECT_FALSE(entry.name.empty() || entry.name.size() > kLongestReferenceName || entry.name.ends_with(';'));
    EXPECT_EQ(find_named_reference(entry.name), entry.code_point) << entry.name;
  }
  const struct {
    std::string_view name;
    std::optional<char32_t> code_point;
  } lookups[] = {
      {"amp", U'&'},  {"AMP", U'&'},           {"Amp", std::nullopt}, {"Tab", U'\t'},  {"NewLine", U'\n'},
      {"nbsp", 0xA0}, {"nbsp;", std::nullopt}, {"", std::nullopt},    {"AElig", 0xC6}, {"zwnj", 0x200C},
  };
  for (const auto& lookup : lookups) EXPECT_EQ(find_named_reference(lookup.name), lookup.code_point) << lookup.name;
}

}  // namespace
}  // namespace pressby::html
