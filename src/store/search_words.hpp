#pragma once
// What a search query asks the full-text index, word by word. The index looks every word of a query
// up in every story that matches and ranks each story by all of them, so a query's cost grows with
// the square of its length when its words match the same stories: a repeated word adds nothing to
// the answer but that cost.

#include <cstddef>
#include <string>
#include <string_view>

namespace pressby::store {

// The most words a search may have, once repeated ones are counted once: more than any title holds,
// and few enough that every search over a large history answers at once.
inline constexpr std::size_t kSearchWordLimit = 32;

struct SearchWords {
  std::string query;  // what the index is asked
  std::size_t words;  // how many words it has (each word of a phrase counts)
};

// A query of words, prefixes ("word*") and quoted phrases with each term that repeats an earlier one
// (whatever its case: the index ignores case) dropped. A query that uses the index's operators (AND,
// OR, NOT, NEAR, parentheses, column names) or that the index cannot read is left as it is, since
// dropping a term can change what it means there: each of its words counts.
SearchWords search_words(std::string_view query);

}  // namespace pressby::store
