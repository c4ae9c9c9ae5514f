#include "html/parse_budget.hpp"
#include "html/parse_arena.hpp"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/failure.hpp"
#include "html/document.hpp"
#include "news/novelties.hpp"
#include "support/bounded_child.hpp"
#include "support/scoped.hpp"

namespace pressby::html {
namespace {

constexpr std::size_t kGiB = std::size_t{1} << 30;

std::string run_bounded(const std::function<void()>& step) { return testing::run_bounded(step, kGiB); }

std::string repeated(std::string_view unit, int times) {
  std::string out;
  out.reserve(unit.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// <p>, a thousand formatting elements that differ in their attributes, then ten thousand paragraphs:
// the parser re-creates the thousand elements in every paragraph.
std::string formatting_bomb(int elements, int paragraphs) {
  std::string page = "<p>";
  for (int i = 0; i < elements; ++i) page += "<b id=" + std::to_string(i) + ">";
  return page + "x" + repeated("<p>x", paragraphs);
}

TEST(ParseBudget, HostilePagesStopAsTooComplexWithinMemoryAndTime) {
  struct Case {
    std::string name;
    std::string page;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"formatting elements re-created in every paragraph", formatting_bomb(1000, 10'000),
       "it repeats too many open formatting elements"},
      {"400,000 nested span elements", repeated("<span>", 400'000), "its elements nest too deeply"},
      {"100,000 nested div elements", repeated("<div>", 100'000), "its elements nest too deeply"},
      {"a b re-created and left open after each of 60,000 paragraphs", repeated("<p><b>x</p>y", 60'000),
       "its elements nest too deeply"},
      {"a million line breaks", repeated("<br>", 1'000'001), "it has too many elements"},
  };
  for (const auto& c : cases) {
    std::string outcome = run_bounded([&] { Document document(c.page); });
    EXPECT_EQ(outcome, "fatal: The page is too complex to read: " + c.reason) << c.name;
  }
}

TEST(ParseBudget, APythonIssueWithDeeplyNestedStoryContainersStops) {
  std::string page = "<html><body>" + repeated("<span>", 60'000) + "<a href=/story>A story worth reading</a>";
  std::string outcome = run_bounded([&] { parse_novelties(Lang::Python, page); });
  EXPECT_EQ(outcome, "fatal: The page is too complex to read: its elements nest too deeply");
}

TEST(ParseBudget, EveryPageWeHaveParsesWithinTheLimits) {
  for (const char* file : {"real/rust/issue-260.html", "real/rust/issue-562.html", "site/rust/archive.html",
                           "site/rust/issue-665.html", "site/go/issue-154.html", "site/javascript/issue-458.html"}) {
    std::string page = testing::read_test_data(file);
    ParseWork work = estimate_parse_work(page);
    EXPECT_FALSE(exceeds(work)) << file;
    // Far below the limits, with room for pages a hundred times the size.
    ParseLimits tight{.stack_steps = ParseLimits{}.stack_steps / 100,
                      .clone_bytes = ParseLimits{}.clone_bytes / 100,
                      .elements = ParseLimits{}.elements / 100};
    EXPECT_FALSE(exceeds(work, tight)) << file;
  }
}

// The depth of gumbo's tree, walked without recursion.
std::size_t tree_depth(const GumboNode* root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const GumboNode*, std::size_t>> pending{{root, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE && node->type != GUMBO_NODE_DOCUMENT) {
      continue;
    }
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      pending.emplace_back(static_cast<const GumboNode*>(children.data[i]), depth + 1);
    }
  }
  return deepest;
}

// Constructs where the tree builder keeps elements open although a naive count of tags would close
// them: the scan's depth must not fall short of the parser's.
TEST(ParseBudget, TheScanDoesNotUnderestimateTheParsersDepth) {
  for (std::string_view unit : {
           "<b><div></b>",               // the adoption agency keeps the div open
           "<span><section></span>",     // an end tag that meets a special element first is ignored
           "<h2><div><h3></h2>",         // a heading end tag closes the nearest heading only
           "<!--><div>",                 // "<!-->" is a whole comment
           "<li><section><li>",          // a list item closes another only across address, div and p
           "<svg><g><![CDATA[></g>]]>",  // CDATA in foreign content hides its end tags
           "<p><main>",                  // main keeps the paragraph open
           "<form><div></form>",         // the form end tag removes the form alone
           "<math><mi><div/>",           // HTML inside a MathML text element
           "<table><tr><td>",            // the row group the parser adds
           "<ul><li>",                   // lists in list items
           "<div><table></div>",         // a div moved out of the table
           "<select><div>",              // start tags that select ignores
           "<x-a></x-b>",                // end tags of unknown elements
       }) {
    std::string page = repeated(unit, 100);
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    std::size_t parsed = tree_depth(output->document);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    EXPECT_GE(estimate_parse_work(page).max_depth + 1, parsed) << unit;
  }
}

// gumbo's own tree is the measure: on pages where the tree builder adds, moves, clones or keeps
// elements open, the scan's depth and element count stay at or above what gumbo builds. Each case runs
// once and repeated, so a shortfall that grows with the page shows.
TEST(ParseBudget, TheScanEstimatesNoLessThanGumbosTree) {
  for (std::string_view page : {
           "",                                              // html, head and body from nothing
           "x",                                             //
           "<b><i>x</b>y</i>z",                             // misnested formatting
           "<a href=1><div>x</a>y",                         // the adoption agency splits the link around the div
           "<b><p>x</b>y",                                  // the b re-created inside the paragraph
           "<b>1<p>2<p>3<p>4",                              // re-created in every paragraph
           "<a><a><a>x",                                    // an open a closes the last one
           "<p><b><i><u><s>x<p>y</b>z",                     // several formatting elements re-created at once
           "</p></br>",                                     // end tags that make an element
           "<table><tr><td>x",                              // the row group the parser adds
           "<table><col><td>x",                             // the column group, then a body and a row
           "<table><div>x</div><b>y</b></table>",           // foster parenting in front of the table
           "<table><tr>x<td>y",                             // text fostered out of a row
           "<table><caption><b>x</table>y",                 // a caption's marker
           "<template><tr><td>x</template>",                // table parts in a template's contents
           "<template><template><b>x",                      // templates in templates
           "<select><option>a<optgroup><option>b",          // select's own rules
           "<select><b><div>x</select>y",                   // start tags that select ignores
           "<table><select><tr>x",                          // a select in a table closes at a table part
           "<svg><b>x</svg><math><mi><div>y",               // leaving and entering foreign content
           "<frameset><frame></frameset>",                  //
           "<ruby><rb>a<rt>b<rp>c",                         // implied end tags of ruby
           "<dl><dt>a<dd>b<dt>c",                           // definition lists
           "<h1><h2>x</h1>",                                // headings close each other
           "<form><form><div></form>",                      // a second form is ignored
           "<nobr><nobr>x",                                 // nobr closes nobr
           "<li><ul><li><li>",                              // list items
           "<svg><g><x-y><div>a</div><a href=1><div>x<a>",  // the div leaves the svg: the links are HTML
           "<x-a><tr><x-b><tr><td><b>x",                    // rows outside a table are ignored, closing nothing
           "<template><x-a><td><x-b><td>x",                 // nor in a template's body content
           "<p><b>x</p><<",                                 // a '<' that is text re-creates the b
           "<svg><mi><title><i>x",                          // svg's mi is no integration point: its title is svg's
           "<table><col>",                                  // a column in the group the parser adds
           "<x-a><x-b><x-c></x-a><x-d>",                    // an unknown end tag closes the nearest unknown element
           "<b ='><i>x",                                    // an attribute name may start with = and hold a quote
           "<tr><x-a><x-b></tr><x-c>",                      // nor does its end tag close anything
           "<p><form><x-a></p><x-b>",                       // a form closes the paragraph
           "<form><p><x-a><form><x-b>",                     // but not while another form is open
           "<h1><a></h1></",                                // "</" at the end is text, which re-creates the a
           "<dl>x<font></dl></br>",                         // "</br>" re-creates the font before its br
           "</<plaintext><table><tr><td>x",                 // "</<" starts a comment, not a plaintext element
           "<svg><g><font ocolor><ah></h><a>",              // only an attribute named color takes a font out of svg
           "<svg><g a=/><g a=x'/>",                         // a '/' that ends an unquoted value closes nothing
           "<math><select></math><a><div><a>",              // a math end tag closes across a math select
           "<svg><g></g ><g></svg/>",                       // an end tag with more than its name closes no svg element
           "<svg><g\vx></g\vx><g>",                         // nor one whose element's name ends at a vertical tab
           "<math><annotation-xml encoding=x encoding=text/html><option><option>",  // the first encoding is not HTML
           "<math><annotation-xml encoding=\"Text/HTML\"><b>x<p>y",  // an HTML encoding makes an integration point
           "<math><annotation-xml><svg><desc><b>x<p>y",              // an svg in any annotation-xml is svg
           "<math><mi><mglyph><option><option>",                     // mglyph stays MathML in an mi
           "<x-a><math></x-b><a><div><a>",       // an end tag read by the HTML rules closes across math elements
           "<p><mi><div></p><x>",                // an HTML mi is no special element: the div closes the paragraph
           "<dd><math><mi><i><dd><m>",           // but a MathML mi stops a list item's search for another
           "<select><style><select><p><p>",      // select ignores style, and a select start tag closes it
           "<select><plaintext><select><p><p>",  // and plaintext
           "<select><svg><select><f><li><t><l></select><i><t>",  // and svg, so the next select is HTML
           "<table><x><col><mi><mi><svg></v><e><Y><Y><l>",       // a col clears the fostered x off the stack
           "<table><a><col><svg><col><c><col><c>",               // and a fostered a, which the svg then re-creates
           "<ruby><p><rb><x-a><p>",                              // an rb in a ruby closes the paragraph
           "<template><td></template><d><t><d><td><t><d><r><td><d><t><d>",  // the template closes over its cell
           "<table><table></table><c><l><e><col><c><l><l>",                 // a table in a table closes the first
           "<table><tr><o><td><table><col>",                                // a cell clears the fostered o off its row
       }) {
    for (int times : {1, 50}) {
      std::string html = repeated(page, times);
      html::ParseWork work = html::estimate_parse_work(html);
      ASSERT_FALSE(html::exceeds(work)) << page;
      html::ParsedShape shape = html::parsed_shape(html);
      EXPECT_GE(work.max_depth, shape.depth) << page << " x" << times;
      EXPECT_GE(work.elements, shape.elements) << page << " x" << times;
    }
  }
}

TEST(ParseBudget, ClosedFormattingElementsAreNotCountedAsRecreated) {
  std::string page = repeated("<p><b id=1>bold</b> <i class=x>and</i> <a href=/y>linked</a> text</p>\n", 10'000);
  EXPECT_EQ(estimate_parse_work(page).clone_bytes, 0u);
  EXPECT_GT(estimate_parse_work(formatting_bomb(10, 10)).clone_bytes, 0u);
}

TEST(ParseArena, RecyclesFreedBlocksAndFreesLargeOnesAtOnce) {
  ParseArena arena;
  void* small = arena.allocate(24);
  std::memset(small, 1, 24);
  arena.deallocate(small);
  EXPECT_EQ(arena.allocate(20), small);  // same size class
  std::size_t before = arena.bytes_reserved();
  void* large = arena.allocate(1 << 20);
  std::memset(large, 2, 1 << 20);
  EXPECT_GE(arena.bytes_reserved(), before + (1 << 20));
  arena.deallocate(large);
  EXPECT_EQ(arena.bytes_reserved(), before);
  arena.deallocate(nullptr);
  EXPECT_NE(arena.allocate(0), nullptr);
}

}  // namespace
}  // namespace pressby::html
