// How a query's words are put to the index: each repeated term once, operators left alone, words counted.

#include "store/search_words.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pressby::store {
namespace {

std::string repeated(std::string_view term, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += std::string(term) + " ";
  return out;
}

TEST(SearchWords, ARepeatedTermIsAskedOnceAndOperatorsAreLeftAlone) {
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "w" + std::to_string(i) + " ";
  struct Case {
    std::string query;
    std::string asked;
    std::size_t words;
  };
  const Case cases[] = {
      {"rust", "rust", 1},
      {"rust rust RUST Rust", "rust", 1},
      {repeated("rust", 10'000), "rust", 1},
      {"borrow checker borrow", "borrow checker", 2},
      {"  spaced\tout  ", "spaced out", 2},
      {"async* async ASYNC*", "async* async", 2},
      {"\"event loop\" \"Event Loop\" loop", "\"event loop\" loop", 3},
      {"\"event loop\"* \"event loop\"", "\"event loop\"* \"event loop\"", 4},
      {"\"say \"\"hi\"\"\" say \"say \"\"HI\"\"\"", "\"say \"\"hi\"\"\" say", 3},
      {"\"a.b, c\"", "\"a.b, c\"", 3},
      {forty, forty.substr(0, forty.size() - 1), 40},
      {"", "", 0},
      // Operators, columns and groups: dropping a term could change the meaning, so every word counts.
      {"rust OR rust", "rust OR rust", 2},
      {"\"event loop\" NOT blog", "\"event loop\" NOT blog", 3},
      {"title:rust rust", "title:rust rust", 3},
      {"(go go)", "(go go)", 2},
      // What the index cannot read goes to it as it is, for its refusal.
      {"\"one year year", "\"one year year", 3},
      {"c++ c++", "c++ c++", 2},
  };
  for (const auto& c : cases) {
    const SearchWords asked = search_words(c.query);
    EXPECT_EQ(asked.query, c.asked) << c.query;
    EXPECT_EQ(asked.words, c.words) << c.query;
  }
}

}  // namespace
}  // namespace pressby::store
