#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/failure.hpp"
#include "news/novelties.hpp"
#include "news/substring_index.hpp"
#include "support/bounded_child.hpp"

namespace pressby {
namespace {

bool brute_force_contains(const std::vector<std::string>& kept, const std::string& needle) {
  for (const auto& k : kept) {
    if (k.find(needle) != std::string::npos) return true;
  }
  return false;
}

std::string random_text(std::mt19937& random, std::string_view alphabet, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
  return text;
}

// Bytes 0 and 255 sit where a short window's key is padded and where keys compare highest.
constexpr std::string_view kEdgeBytes{"ab\0\xff", 4};

// Needles of every length from 0 to 9 (either side of the 8-byte piece), asked between additions so
// that the windows of the texts are taken in as many small runs that merge as they grow.
TEST(SubstringIndex, ShortNeedlesOfEveryLengthAnswerAsABruteForceSearchDoes) {
  std::mt19937 random(16);
  const std::size_t allowances[] = {SubstringIndex::kSearchAllowance, 0};
  for (int round = 0; round < 200; ++round) {
    SubstringIndex index(allowances[round % 2]);
    std::vector<std::string> kept;
    for (int step = 0; step < 60; ++step) {
      if (random() % 3 == 0) {
        std::string text = random_text(random, kEdgeBytes, random() % 24);
        index.add(text);
        kept.push_back(text);
      }
      for (std::size_t length = 0; length <= 9; ++length) {
        // Half of the needles are taken from a kept text, so that found ones are common.
        std::string needle = random_text(random, kEdgeBytes, length);
        if (!kept.empty() && random() % 2 == 0) {
          const std::string& from = kept[random() % kept.size()];
          if (from.size() >= length) needle = from.substr(random() % (from.size() - length + 1), length);
        }
        ASSERT_EQ(index.contains(needle), brute_force_contains(kept, needle))
            << "round " << round << " step " << step << " needle of " << length << " bytes";
      }
    }
  }
}

// Texts added in one large batch before the first short needle take the path that spreads the
// windows by their first two bytes; a text's last bytes give windows shorter than seven. Every needle
// of 1 to 7 bytes over four bytes is asked, against the set of every part of the texts that long.
TEST(SubstringIndex, ShortNeedlesAfterALargeBatchAnswerAsTheSetOfEveryShortPartDoes) {
  std::mt19937 random(61);
  SubstringIndex index;
  std::vector<std::string> kept;
  for (int n = 0; n < 40; ++n) kept.push_back(random_text(random, kEdgeBytes.substr(0, 3), 2 + random() % 16000));
  kept.push_back("\xff\xff\xff");
  std::unordered_set<std::string> parts;
  for (const auto& text : kept) {
    index.add(text);
    for (std::size_t at = 0; at < text.size(); ++at) {
      for (std::size_t length = 1; length <= 7 && at + length <= text.size(); ++length)
        parts.insert(text.substr(at, length));
    }
  }
  std::vector<std::string> needles = {""};
  for (std::size_t first = 0; first < needles.size(); ++first) {
    if (needles[first].size() == 7) continue;
    for (char byte : kEdgeBytes) needles.push_back(needles[first] + byte);
  }
  for (std::size_t i = 1; i < needles.size(); ++i) {
    ASSERT_EQ(index.contains(needles[i]), parts.contains(needles[i])) << i;
  }
}

TEST(SubstringIndex, AShortNeedleEndingAtATextsEndIsFoundButNotOneRunningPastIt) {
  SubstringIndex index;
  index.add(std::string("x\0", 2));
  index.add("/story/abc");
  struct Case {
    std::string needle;
    bool found;
  };
  const std::vector<Case> cases = {
      {"c", true},
      {"bc", true},
      {"abc", true},
      {std::string("x\0", 2), true},
      {std::string("c\0", 2), false},
      {"/sto", true},
      {"cx", false},
      {"abcd", false},
      {std::string("\0", 1), true},
      {std::string("\0\0", 2), false},
      {"y/abc", true},
      {"ry/abc", true},
      {"Abc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(index.contains(c.needle), c.found) << c.needle;
}

// AddressSanitizer's unoptimised build reads the page below several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned kPageSeconds = 90;
#else
constexpr unsigned kPageSeconds = 30;
#endif

// A Python issue of 4,700 random 2,000-byte links (9.5 MB) and then 100 short new links: each short
// link is answered without searching the kept links, so the page is read in bounded time and memory
// (searching them and then building the automaton took over a minute and 570 MB).
TEST(KeepRules, ShortLinksAfterManyLongOnesStayWithinBounds) {
  std::mt19937 random(5);
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./~";
  std::string page = "<html><body>";
  auto story = [&page](const std::string& link) {
    page += "<p><span><a href=\"" + link + "\">A story about fast and safe code</a></span></p>\n";
  };
  for (int n = 0; n < 4700; ++n) story("https://" + random_text(random, alphabet, 1992));
  for (int n = 0; n < 100; ++n) story("{" + std::to_string(n) + "}");
  story("https");  // a part of every long link
  std::string outcome = testing::run_bounded(
      [&] {
        NoveltyList list = parse_novelties(Lang::Python, page);
        if (list.novelties.size() != 4800 || list.novelties.back().link != "{99}") {
          fatal("wrong stories: " + std::to_string(list.novelties.size()));
        }
      },
      std::size_t{300} << 20, kPageSeconds);
  EXPECT_EQ(outcome, "ok");
}

}  // namespace
}  // namespace pressby
