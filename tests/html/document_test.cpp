/*
 * Checks HTML selectors and element access by parsing small pages and comparing the ids, text or
 * markup read back, then checks a substring index against plain string search. The selection tests
 * share one path: a page string becomes a Document, its root is wrapped in an Element, and a
 * compiled selector picks elements whose ids are joined into one string. That string pins down
 * both which elements matched and their order. Each test builds its own page and objects, so none
 * depends on another having run.
 */
#include "html/document.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "news/substring_index.hpp"

namespace pressby::html {
namespace {

Selector compiled(std::string_view text) {
  auto selector = Selector::compile(text);
  EXPECT_TRUE(selector.has_value()) << text;
  return *selector;
}

// The "id" attribute of every element, joined with blanks.
std::string ids(const std::vector<Element>& elements) {
  std::string out;
  // An element without an id shows up as "?", so an unexpected match changes the string instead of
  // vanishing from it.
  for (const auto& e : elements) out += (out.empty() ? "" : " ") + std::string(e.attribute("id").value_or("?"));
  return out;
}

TEST(Selector, CompilesOnlyAClassOrATagName) {
  for (std::string_view good : {".issue", ".post-title", ".my-1", ".text-right", "tr", "a", "LI", "span", "x-card"}) {
    EXPECT_TRUE(Selector::compile(good).has_value()) << good;
  }
  // Combinators, lists, ids, attributes, pseudo-classes and compounds are all refused. A digit may
  // follow in a class name but not lead it: ".my-1" compiles, ".1st" does not.
  for (std::string_view bad : {"", ".", "div a", "a,b", "#main", "[href]", "*", "a.b", ".1st", "a:hover", "..x", "-"}) {
    auto selector = Selector::compile(bad);
    // This has to be an ASSERT, since the next line reads error(), which is valid only when
    // compiling failed.
    ASSERT_FALSE(selector.has_value()) << bad;
    EXPECT_FALSE(selector.error().description.empty());
  }
}

TEST(Selector, ClassMatchesOneBlankSeparatedWordCaseSensitively) {
  // The class of d is wrapped in a real tab and line break, which count as blanks. A hyphen does
  // not, so "my-issue" stays one word and e is no match.
  std::string page = R"(<p id=a class="x issue y"></p><p id=b class="issues"></p><p id=c class="Issue"></p>
    <p id=d class="	issue
"></p><p id=e class="my-issue"></p><svg><g id=f class="issue"/></svg>)";
  Document document(page);
  EXPECT_EQ(ids(select_in_document_order(Element(document.root()), compiled(".issue"))), "a d f");
}

TEST(Selector, TagNameIgnoresCaseAndFindsUnknownTags) {
  std::string page = "<TR id=a><x-card id=b></x-card><X-Card id=c></X-Card><span id=d></span>";
  Document document(page);
  EXPECT_EQ(ids(select_in_document_order(Element(document.root()), compiled("x-card"))), "b c");
  EXPECT_EQ(ids(select_in_document_order(Element(document.root()), compiled("SPAN"))), "d");
}

TEST(Selection, InnerFirstPutsANestedMatchBeforeItsContainer) {
  std::string page = R"(<div class=e id=1><div class=e id=2><div class=e id=3></div></div><div class=e id=4></div></div>
    <div class=e id=5></div>)";
  Document document(page);
  auto selector = compiled(".e");
  // An element is listed once all matches inside it are: 3 closes first, then 2, then their
  // sibling 4, and only then the container 1.
  EXPECT_EQ(ids(select_inner_first(document, selector)), "3 2 4 1 5");
  EXPECT_EQ(ids(select_in_document_order(Element(document.root()), selector)), "1 2 3 4 5");
  // The scope itself is never one of its matches.
  Element outer = select_in_document_order(Element(document.root()), selector).front();
  // The scope is div 1, so its sibling 5 drops out as well.
  EXPECT_EQ(ids(select_inner_first(outer, selector)), "3 2 4");
  EXPECT_EQ(ids(select_in_document_order(outer, selector)), "2 3 4");
}

TEST(Selection, OutermostLeavesOutEveryMatchInsideAnother) {
  // A div start tag closes an open p, so div 2 ends up beside the paragraph but still inside div
  // 1. The div x is no match itself, so the search goes on into it and finds 3 and 5.
  std::string page = R"(<div class=e id=1><p><div class=e id=2></div></p></div><div id=x><div class=e id=3>
    <div class=e id=4></div></div><div class=e id=5></div></div>)";
  Document document(page);
  auto selector = compiled(".e");
  EXPECT_EQ(ids(select_outermost(Element(document.root()), selector)), "1 3 5");
  EXPECT_EQ(ids(select_outermost_in_creation_order(document, selector)), "1 3 5");
  // Inside a scope that is itself a match, its outermost matches.
  Element three = select_in_document_order(Element(document.root()), selector)[2];
  // Index 2 is the div with id 3. It does not count as a container of its own matches, or 4 would
  // be left out.
  EXPECT_EQ(ids(select_outermost(three, selector)), "4");
}

TEST(Selection, CreationOrderKeepsAFosterParentedElementWhereItsTagWas) {
  // The parser moves the stray div in front of the table; it was still made after the cell's span.
  std::string page = R"(<table><tr><td><span class=c id=1></span></td></tr><div class=c id=2></div></table>
    <span class=c id=3></span>)";
  Document document(page);
  auto selector = compiled(".c");
  EXPECT_EQ(ids(select_in_document_order(Element(document.root()), selector)), "2 1 3");
  EXPECT_EQ(ids(select_outermost_in_creation_order(document, selector)), "1 2 3");
}

TEST(Element, ChildrenSkipTextAndComments) {
  std::string page = "<div id=r>text<!-- c --><a id=x></a> more <b id=y></b></div>";
  Document document(page);
  Element root = select_in_document_order(Element(document.root()), compiled("div")).front();
  EXPECT_EQ(ids(root.children()), "x y");
  EXPECT_EQ(ids({*root.first_child()}), "x");
  EXPECT_EQ(ids({*root.child(1)}), "y");
  // Positions count elements only: x is 0 and y is 1, so 2 is past the end and gives an empty
  // optional.
  EXPECT_FALSE(root.child(2).has_value());
  EXPECT_FALSE(root.first_child()->first_child().has_value());
}

TEST(Element, AttributeIsDecodedAndAbsentWhenMissing) {
  std::string page = R"(<a id=x href="/a?x=1&amp;y=2" data-empty=""></a>)";
  Document document(page);
  Element a = select_in_document_order(Element(document.root()), compiled("a")).front();
  EXPECT_EQ(a.attribute("href"), "/a?x=1&y=2");
  // An attribute that is present but empty holds a value, unlike the missing title below.
  EXPECT_EQ(a.attribute("data-empty"), "");
  EXPECT_FALSE(a.attribute("title").has_value());
}

TEST(Element, OwnTextJoinsOnlyDirectTextChildren) {
  std::string page = "<div>  one <b>bold</b>\n two &amp; <!-- c -->three </div>";
  Document document(page);
  Element div = select_in_document_order(Element(document.root()), compiled("div")).front();
  // The comment splits the last stretch into two text nodes. They are joined with nothing between
  // them, and no blanks are trimmed or collapsed.
  EXPECT_EQ(div.own_text(), "  one \n two & three ");
}

TEST(Element, InnerHtmlFollowsTheFragmentSerialisation) {
  struct Case {
    std::string_view inside, serialised;
  };
  // The markup is rebuilt from the tree, not copied from the page: attribute quotes become double,
  // svg names regain their capitals and the open p gets an end tag. A "<" is escaped in ordinary
  // text but not in attribute values or scripts.
  const Case cases[] = {
      {"plain text", "plain text"},
      {"a &amp; b &lt;c&gt; &nbsp;d", "a &amp; b &lt;c&gt; &nbsp;d"},
      {R"(<b class="x" title='say "hi" &amp; go'>t</b>)", R"(<b class="x" title="say &quot;hi&quot; &amp; go">t</b>)"},
      {"<img src=x alt='a<b'>line<br>break", R"(<img src="x" alt="a<b">line<br>break)"},
      {"<!-- note -->x", "<!-- note -->x"},
      {"<script>if (a < b && c) {}</script>", "<script>if (a < b && c) {}</script>"},
      {"<svg viewbox='0 0 1 1'><foreignobject></foreignobject></svg>",
       R"(<svg viewBox="0 0 1 1"><foreignObject></foreignObject></svg>)"},
      {"<x-card data-x=1>u</x-card>", R"(<x-card data-x="1">u</x-card>)"},
      {"<p>unclosed", "<p>unclosed</p>"},
  };
  for (const auto& c : cases) {
    std::string page = "<div id=host>" + std::string(c.inside) + "</div>";
    Document document(page);
    Element host = select_in_document_order(Element(document.root()), compiled("div")).front();
    EXPECT_EQ(host.inner_html(), c.serialised) << c.inside;
  }
}

TEST(Document, DeeplyNestedPagesAreWalkedWithoutRecursion) {
  std::string page;  // about as deep as the parse budget lets a page nest
  // The budget tests expect 60,000 nested spans to be refused, so this depth must stay well below
  // that for the walk to be reached.
  for (int i = 0; i < 15'000; ++i) page += "<span>";
  page += "<a class=deep href=/x>x</a>";
  Document document(page);
  auto matches = select_inner_first(document, compiled(".deep"));
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(Element(document.root()).child(0)->own_text(), "");
}

TEST(SubstringIndex, AnswersAsABruteForceSearchDoes) {
  // The fixed seed yields the same texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // Searching the texts, the automaton, and a switch from one to the other along the way.
  const std::size_t allowances[] = {SubstringIndex::kSearchAllowance, 0, 1};
  for (int round = 0; round < 600; ++round) {
    SubstringIndex index(allowances[round % 3]);
    std::vector<std::string> kept;
    for (int step = 0; step < 30; ++step) {
      std::string text;
      std::size_t length = random() % 20;  // short ones and ones of several 8-byte pieces
      // With only two letters, short texts often occur inside earlier ones, so both answers come
      // up.
      for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + random() % 2);
      bool expected = false;
      // An empty text is found at position 0 of any kept text, so it is expected as soon as one
      // has been added.
      for (const auto& k : kept) expected = expected || k.find(text) != std::string::npos;
      ASSERT_EQ(index.contains(text), expected) << text;
      // The text is added only after the query, or it would always find itself. Adding about half
      // of them mixes additions and queries on the same index.
      if (random() % 2 == 0) {
        index.add(text);
        kept.push_back(text);
      }
    }
  }
}

TEST(SubstringIndex, FindsTheEmptyTextOnlyOnceSomethingWasAdded) {
  SubstringIndex index;
  EXPECT_FALSE(index.contains(""));
  index.add("");
  EXPECT_TRUE(index.contains(""));
  // The stored empty text contains nothing but the empty text.
  EXPECT_FALSE(index.contains("a"));
  index.add("/story/a-b");
  EXPECT_TRUE(index.contains("/story/a"));
  EXPECT_FALSE(index.contains("/story/a-b-c"));
  EXPECT_FALSE(index.contains("/Story"));
}

}  // namespace
}  // namespace pressby::html
