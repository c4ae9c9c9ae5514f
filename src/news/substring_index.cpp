#include "news/substring_index.hpp"

#include <cstring>

namespace pressby {

namespace {

// Two independent bit positions of an 8-byte piece in a filter of 2^bits bits.
struct PieceBits {
  std::uint64_t first;
  std::uint64_t second;
};

PieceBits piece_bits(const char* at, unsigned bits) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  std::uint64_t h1 = word * 0x9E3779B97F4A7C15ULL;
  std::uint64_t h2 = (word ^ (word >> 29)) * 0xBF58476D1CE4E5B9ULL;
  return {h1 >> (64 - bits), h2 >> (64 - bits)};
}

bool test_bit(const std::vector<std::uint64_t>& set, std::uint64_t bit) {
  return (set[bit / 64] & (std::uint64_t{1} << (bit % 64))) != 0;
}

void set_bit(std::vector<std::uint64_t>& set, std::uint64_t bit) { set[bit / 64] |= std::uint64_t{1} << (bit % 64); }

}  // namespace

SubstringIndex::SubstringIndex(std::size_t search_allowance)
    : pieces_((std::size_t{1} << kFirstFilterBits) / 64), search_allowance_(search_allowance) {
  states_.emplace_back();
  root_.fill(-1);
}

bool SubstringIndex::may_contain(std::string_view needle) const {
  if (needle.size() < kPiece) return true;
  for (std::size_t i = 0; i + kPiece <= needle.size(); ++i) {
    PieceBits bits = piece_bits(needle.data() + i, filter_bits_);
    if (!test_bit(pieces_, bits.first) || !test_bit(pieces_, bits.second)) return false;
  }
  return true;
}

void SubstringIndex::add_pieces(std::string_view text) {
  for (std::size_t i = 0; i + kPiece <= text.size(); ++i) {
    PieceBits bits = piece_bits(text.data() + i, filter_bits_);
    set_bit(pieces_, bits.first);
    set_bit(pieces_, bits.second);
  }
}

// Keeps at least four filter bits a piece (eight after growing), so a needle of a few pieces that no
// text holds is turned away almost always however much was added; doubling keeps adding linear.
void SubstringIndex::grow_filter() {
  if ((std::size_t{1} << filter_bits_) >= pieces_added_ * kFilterBitsPerPiece / 2) return;
  while ((std::size_t{1} << filter_bits_) < pieces_added_ * kFilterBitsPerPiece) ++filter_bits_;
  pieces_.assign((std::size_t{1} << filter_bits_) / 64, 0);
  for (const std::string& text : texts_added_) add_pieces(text);
}

void SubstringIndex::take_in_pending() {
  for (const std::string* text : pending_) {
    std::int32_t last = 0;
    for (char c : *text) last = extend(last, static_cast<unsigned char>(c));
  }
  pending_.clear();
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
  // A text added again brings no substring the automaton lacks.
  auto [at, added] = texts_added_.emplace(text);
  if (added) {
    pending_.push_back(&*at);
    order_.push_back(&*at);
    added_bytes_ += text.size();
  }
  if (added && text.size() >= kPiece) {
    pieces_added_ += text.size() - kPiece + 1;
    add_pieces(text);
    grow_filter();
  }
  ++texts_;
}

bool SubstringIndex::contains(std::string_view needle) {
  if (texts_ == 0) return false;
  if (texts_added_.contains(std::string(needle))) return true;
  if (!may_contain(needle)) return false;
  // The few questions the filter lets through are answered by searching the texts, while the bytes
  // searched stay within a multiple of the bytes added (and a fixed allowance); past that, by the
  // automaton, whose cost per byte is higher but whose answers then cost only the needle.
  if (searched_bytes_ <= kSearchFactor * added_bytes_ + search_allowance_ && search_allowance_ > 0) {
    for (const std::string* text : order_) {
      if (text->size() >= needle.size() && std::string_view(*text).find(needle) != std::string_view::npos) return true;
      searched_bytes_ += text->size();
    }
    return false;
  }
  take_in_pending();
  std::int32_t state = 0;
  for (char c : needle) {
    state = next(state, static_cast<unsigned char>(c));
    if (state == -1) return false;
  }
  return true;
}

}  // namespace pressby
