#include "html/parse_budget.hpp"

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
