#include "store/search_words.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

#include "base/ascii.hpp"

namespace pressby::store {
namespace {

// The characters of a word outside quotes, as the index reads them: letters, digits, "_" and every
// byte of a character beyond ASCII.
bool is_word_char(char c) { return base::is_ascii_alnum(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

bool is_operator(std::string_view term) { return term == "AND" || term == "OR" || term == "NOT" || term == "NEAR"; }

// The words of a term: its runs of word characters (a phrase's words are split the same way).
std::size_t words_in(std::string_view term) {
  std::size_t words = 0;
  for (std::size_t at = 0; at < term.size();) {
    if (!is_word_char(term[at])) {
      ++at;
      continue;
    }
    ++words;
    while (at < term.size() && is_word_char(term[at])) ++at;
  }
  return words;
}

struct Term {
  std::string_view text;
  bool plain;  // a word, a prefix or a phrase: nothing the index reads as an operator
};

// The query cut into terms: quoted phrases (a doubled quote stands for a quote inside) with the "*"
// right after them, and runs of other characters between blanks and quotes. Nothing when a phrase is
// not closed.
std::optional<std::vector<Term>> terms_of(std::string_view query) {
  std::vector<Term> terms;
  for (std::size_t at = 0; at < query.size();) {
    if (base::is_c_space(query[at])) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    if (query[at] == '"') {
      for (++at;; at += 2) {
        at = query.find('"', at);
        if (at == std::string_view::npos) return std::nullopt;
        if (at + 1 >= query.size() || query[at + 1] != '"') break;
      }
      ++at;
      if (at < query.size() && query[at] == '*') ++at;
      terms.push_back({query.substr(start, at - start), true});
      continue;
    }
    while (at < query.size() && !base::is_c_space(query[at]) && query[at] != '"') ++at;
    std::string_view run = query.substr(start, at - start);
    std::string_view word = run.ends_with('*') ? run.substr(0, run.size() - 1) : run;
    terms.push_back({run, !word.empty() && std::ranges::all_of(word, is_word_char) && !is_operator(run)});
  }
  return terms;
}

}  // namespace

SearchWords search_words(std::string_view query) {
  auto terms = terms_of(query);
  if (!terms || !std::ranges::all_of(*terms, &Term::plain)) {
    std::size_t words = 0;
    if (terms) {
      for (const Term& term : *terms) words += is_operator(term.text) ? 0 : words_in(term.text);
    } else {
      words = words_in(query);
    }
    return SearchWords{std::string(query), words};
  }
  SearchWords kept{"", 0};
  std::unordered_set<std::string> seen;
  for (const Term& term : *terms) {
    if (!seen.insert(base::ascii_lowered(term.text)).second) continue;
    if (!kept.query.empty()) kept.query += ' ';
    kept.query += term.text;
    kept.words += words_in(term.text);
  }
  return kept;
}

}  // namespace pressby::store
