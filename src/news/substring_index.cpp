#include "news/substring_index.hpp"

#include <cstring>

namespace pressby {

namespace {

std::uint64_t piece_hash(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word * 0x9E3779B97F4A7C15ULL;
}

}  // namespace

SubstringIndex::SubstringIndex() : pieces_((std::size_t{1} << kPieceBits) / 64) {
  states_.emplace_back();
  root_.fill(-1);
}

bool SubstringIndex::may_contain(std::string_view needle) const {
  if (needle.size() < kPiece) return true;
  for (std::size_t i = 0; i + kPiece <= needle.size(); ++i) {
    std::uint64_t bit = piece_hash(needle.data() + i) >> (64 - kPieceBits);
    if ((pieces_[bit / 64] & (std::uint64_t{1} << (bit % 64))) == 0) return false;
  }
  return true;
}

void SubstringIndex::take_in_pending() {
  std::size_t start = 0;
  for (std::size_t end : pending_ends_) {
    std::int32_t last = 0;
    for (std::size_t i = start; i < end; ++i) last = extend(last, static_cast<unsigned char>(pending_[i]));
    start = end;
  }
  pending_.clear();
  pending_ends_.clear();
}

std::int32_t SubstringIndex::next(std::int32_t state, unsigned char byte) const {
  if (state == 0) return root_[byte];
  for (std::int32_t e = states_[state].first_edge; e != -1; e = edges_[e].next) {
    if (edges_[e].byte == byte) return edges_[e].target;
  }
  return -1;
}

void SubstringIndex::set_next(std::int32_t state, unsigned char byte, std::int32_t target) {
  if (state == 0) {
    root_[byte] = target;
    return;
  }
  for (std::int32_t e = states_[state].first_edge; e != -1; e = edges_[e].next) {
    if (edges_[e].byte == byte) {
      edges_[e].target = target;
      return;
    }
  }
  edges_.push_back(Edge{.target = target, .next = states_[state].first_edge, .byte = byte});
  states_[state].first_edge = static_cast<std::int32_t>(edges_.size() - 1);
}

std::int32_t SubstringIndex::clone(std::int32_t of, std::int32_t length) {
  states_.push_back(State{.length = length, .link = states_[of].link, .first_edge = -1});
  auto copy = static_cast<std::int32_t>(states_.size() - 1);
  // A new state has no edges yet: copy them without looking for existing ones.
  for (std::int32_t e = states_[of].first_edge; e != -1; e = edges_[e].next) {
    edges_.push_back(Edge{.target = edges_[e].target, .next = states_[copy].first_edge, .byte = edges_[e].byte});
    states_[copy].first_edge = static_cast<std::int32_t>(edges_.size() - 1);
  }
  return copy;
}

// One step of the online construction; texts restart from the root, so a transition may already
// exist and then only needs splitting when it skips lengths.
std::int32_t SubstringIndex::extend(std::int32_t last, unsigned char byte) {
  if (std::int32_t q = next(last, byte); q != -1) {
    if (states_[last].length + 1 == states_[q].length) return q;
    std::int32_t copy = clone(q, states_[last].length + 1);
    states_[q].link = copy;
    for (std::int32_t p = last; p != -1 && next(p, byte) == q; p = states_[p].link) set_next(p, byte, copy);
    return copy;
  }
  states_.push_back(State{.length = states_[last].length + 1, .link = -1, .first_edge = -1});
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
  for (; p != -1 && next(p, byte) == q; p = states_[p].link) set_next(p, byte, copy);
  states_[q].link = copy;
  states_[current].link = copy;
  return current;
}

void SubstringIndex::add(std::string_view text) {
  for (std::size_t i = 0; i + kPiece <= text.size(); ++i) {
    std::uint64_t bit = piece_hash(text.data() + i) >> (64 - kPieceBits);
    pieces_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  pending_.append(text);
  pending_ends_.push_back(pending_.size());
  ++texts_;
}

bool SubstringIndex::contains(std::string_view needle) {
  if (texts_ == 0) return false;
  if (!may_contain(needle)) return false;
  take_in_pending();
  std::int32_t state = 0;
  for (char c : needle) {
    state = next(state, static_cast<unsigned char>(c));
    if (state == -1) return false;
  }
  return true;
}

}  // namespace pressby
