#include "html/parse_budget.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "html/document.hpp"
#include "news/novelties.hpp"
#include "support/bounded_child.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using html::Document;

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
    html::ParseWork work = html::estimate_parse_work(page);
    EXPECT_FALSE(html::exceeds(work)) << file;
    // Far below the limits, with room for pages a hundred times the size.
    html::ParseLimits tight{.stack_steps = html::ParseLimits{}.stack_steps / 100,
                            .clone_bytes = html::ParseLimits{}.clone_bytes / 100,
                            .elements = html::ParseLimits{}.elements / 100};
    EXPECT_FALSE(html::exceeds(work, tight)) << file;
  }
}

// Constructs where the tree builder keeps elements open although a naive count of tags would close
// them: the scan must not fall short of the parser's depth.
TEST(ParseBudget, TheScanDoesNotUnderestimateTheParsersDepth) {
  struct Case {
    std::string unit;
    std::size_t depth_per_unit;
  };
  const std::vector<Case> cases = {
      {"<div><table></div>", 2},         // the end tag meets a table first and is ignored
      {"<b><div></b>", 1},               // the adoption agency keeps the div open (and a clone of b)
      {"<x-a></x-b>", 1},                // an end tag for an element that is not open
      {"<span><section></span>", 2},     // an end tag that meets a special element first
      {"<h2><div><h3></h2>", 2},         // a heading end tag closes the nearest heading only
      {"<!--><div>", 1},                 // "<!-->" is a whole comment
      {"<li><section><li>", 2},          // a list item closes another only across address, div and p
      {"<svg><g><![CDATA[></g>]]>", 2},  // CDATA in foreign content hides its end tags
  };
  for (const auto& c : cases) {
    html::ParseWork work = html::estimate_parse_work(repeated(c.unit, 100));
    EXPECT_GE(work.max_depth, 100 * c.depth_per_unit) << c.unit;
  }
}

TEST(ParseBudget, ClosedFormattingElementsAreNotCountedAsRecreated) {
  std::string page = repeated("<p><b id=1>bold</b> <i class=x>and</i> <a href=/y>linked</a> text</p>\n", 10'000);
  EXPECT_EQ(html::estimate_parse_work(page).clone_bytes, 0u);
  EXPECT_GT(html::estimate_parse_work(formatting_bomb(10, 10)).clone_bytes, 0u);
}

TEST(ParseArena, RecyclesFreedBlocksAndFreesLargeOnesAtOnce) {
  html::ParseArena arena;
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
}  // namespace pressby
