/*
 * Builds a suffix automaton byte by byte and answers substring queries by walking its transitions
 * from state 0. Adding a text feeds its bytes to extend, which returns the state to continue from
 * and splits a state through clone when its length does not fit. Queries only follow transitions,
 * so they leave the index unchanged.
 */
#include "scrape/substring_index.hpp"

namespace pressby {

// The root must exist first: add and contains start at state 0 without checking.
SubstringIndex::SubstringIndex() { states_.emplace_back(); }

std::int32_t SubstringIndex::next(std::int32_t state, unsigned char byte) const {
  for (const Edge& edge : states_[state].edges) {
    if (edge.byte == byte) return edge.target;
  }
  return -1;
}

void SubstringIndex::set_next(std::int32_t state, unsigned char byte, std::int32_t target) {
  for (Edge& edge : states_[state].edges) {
    if (edge.byte == byte) {
      edge.target = target;
      return;
    }
  }
  states_[state].edges.push_back({byte, target});
}

std::int32_t SubstringIndex::clone(std::int32_t of, std::int32_t length) {
  // Copied out before push_back, which may move states_; the clone keeps the original's link and
  // edges.
  State copy = states_[of];
  copy.length = length;
  states_.push_back(std::move(copy));
  return static_cast<std::int32_t>(states_.size() - 1);
}

// One step of the online construction; texts restart from the root, so a transition may already
// exist and then only needs splitting when it skips lengths.
std::int32_t SubstringIndex::extend(std::int32_t last, unsigned char byte) {
  if (std::int32_t q = next(last, byte); q != -1) {
    if (states_[last].length + 1 == states_[q].length) return q;
    // With only "ab" stored, adding "b" reaches state 2 of length 2 from the root, where length 1
    // is needed; clone 3 gets length 1 and takes over the root's b edge.
    std::int32_t copy = clone(q, states_[last].length + 1);
    states_[q].link = copy;
    for (std::int32_t p = last; p != -1 && next(p, byte) == q; p = states_[p].link) set_next(p, byte, copy);
    return copy;
  }
  states_.push_back(State{.length = states_[last].length + 1, .link = -1, .edges = {}});
  auto current = static_cast<std::int32_t>(states_.size() - 1);
  std::int32_t p = last;
  for (; p != -1 && next(p, byte) == -1; p = states_[p].link) set_next(p, byte, current);
  if (p == -1) {
    states_[current].link = 0;
    return current;
  }
  std::int32_t q = next(p, byte);
  if (states_[p].length + 1 == states_[q].length) {
    states_[current].link = q;
    return current;
  }
  std::int32_t copy = clone(q, states_[p].length + 1);
  // Only suffixes still leading to q are redirected, so q keeps its longer strings.
  for (; p != -1 && next(p, byte) == q; p = states_[p].link) set_next(p, byte, copy);
  states_[q].link = copy;
  states_[current].link = copy;
  return current;
}

void SubstringIndex::add(std::string_view text) {
  std::int32_t last = 0;
  for (char c : text) last = extend(last, static_cast<unsigned char>(c));
  ++texts_;
}

bool SubstringIndex::contains(std::string_view needle) const {
  if (texts_ == 0) return false;
  std::int32_t state = 0;
  for (char c : needle) {
    state = next(state, static_cast<unsigned char>(c));
    if (state == -1) return false;
  }
  return true;
}

}  // namespace pressby
