#include "news/substring_index.hpp"

#include <algorithm>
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

// A window is the up to 7 bytes from one position of a text: every needle shorter than a piece that
// is inside the text begins one of them.
constexpr std::size_t kWindow = 7;

// A window's key (1 to 7 bytes): its bytes from the most significant end, zeros after them, its length in the low
// byte. Keys order as the windows do byte-wise (a window before its own extensions), so the windows
// that begin with a needle are the keys from the needle's own key on, up to the first that does not.
std::uint64_t window_key(const char* at, std::size_t length) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < kWindow; ++i) key = (key << 8) | (i < length ? static_cast<unsigned char>(at[i]) : 0u);
  return (key << 8) | length;
}

std::uint64_t window_at(const std::string& text, std::size_t position) {
  return window_key(text.data() + position, std::min(text.size() - position, kWindow));
}

// True when the window of `key` begins with the needle of `needle_key` (1 to 7 bytes).
bool begins_with(std::uint64_t key, std::uint64_t needle_key) {
  std::uint64_t length = needle_key & 0xFF;
  std::uint64_t bytes = ~std::uint64_t{0} << (64 - 8 * length);
  return (key & 0xFF) >= length && (key & bytes) == (needle_key & bytes);
}

// The windows of some texts as one sorted run without repeats. A large run is first spread by its
// first two bytes and each of those buckets sorted on its own, which keeps the sorting in cache.
std::vector<std::uint64_t> sorted_windows(const std::vector<const std::string*>& texts, std::size_t from) {
  std::size_t total = 0;
  for (std::size_t t = from; t < texts.size(); ++t) total += texts[t]->size();
  std::vector<std::uint64_t> keys(total);
  constexpr std::size_t kBucketed = std::size_t{1} << 18;
  if (total < kBucketed) {
    std::size_t at = 0;
    for (std::size_t t = from; t < texts.size(); ++t) {
      for (std::size_t i = 0; i < texts[t]->size(); ++i) keys[at++] = window_at(*texts[t], i);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
  }
  constexpr unsigned kBucketShift = 48;  // the first two bytes
  std::vector<std::size_t> starts((std::size_t{1} << (64 - kBucketShift)) + 1, 0);
  for (std::size_t t = from; t < texts.size(); ++t) {
    for (std::size_t i = 0; i < texts[t]->size(); ++i) ++starts[(window_at(*texts[t], i) >> kBucketShift) + 1];
  }
  for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
  std::vector<std::size_t> ends(starts.begin(), starts.end() - 1);
  for (std::size_t t = from; t < texts.size(); ++t) {
    for (std::size_t i = 0; i < texts[t]->size(); ++i) {
      std::uint64_t key = window_at(*texts[t], i);
      keys[ends[key >> kBucketShift]++] = key;
    }
  }
  auto kept = keys.begin();
  for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
    auto first = keys.begin() + static_cast<std::ptrdiff_t>(starts[b]);
    auto last = keys.begin() + static_cast<std::ptrdiff_t>(starts[b + 1]);
    std::sort(first, last);
    auto end = std::unique(first, last);
    kept = kept == first ? end : std::copy(first, end, kept);
  }
  keys.erase(kept, keys.end());
  if (keys.size() < total / 4 * 3) keys.shrink_to_fit();
  return keys;
}

}  // namespace

SubstringIndex::SubstringIndex(std::size_t search_allowance)
    : pieces_((std::size_t{1} << kFirstFilterBits) / 64), search_allowance_(search_allowance) {
  states_.emplace_back();
  root_.fill(-1);
}

// The windows of the texts added since the last short needle become a run; runs are merged while one
// is not more than twice as long as the next, so there are few runs to search and each key is merged
// a logarithmic number of times.
void SubstringIndex::take_in_windows() {
  if (windowed_texts_ == order_.size()) return;
  window_runs_.push_back(sorted_windows(order_, windowed_texts_));
  windowed_texts_ = order_.size();
  while (window_runs_.size() >= 2 && window_runs_[window_runs_.size() - 2].size() <= 2 * window_runs_.back().size()) {
    std::vector<std::uint64_t> last = std::move(window_runs_.back());
    window_runs_.pop_back();
    std::vector<std::uint64_t>& into = window_runs_.back();
    std::vector<std::uint64_t> merged(into.size() + last.size());
    merged.erase(
        std::unique(merged.begin(), std::merge(into.begin(), into.end(), last.begin(), last.end(), merged.begin())),
        merged.end());
    into = std::move(merged);
  }
}

bool SubstringIndex::in_some_window(std::string_view needle) {
  take_in_windows();
  std::uint64_t key = window_key(needle.data(), needle.size());
  for (const auto& run : window_runs_) {
    auto at = std::lower_bound(run.begin(), run.end(), key);
    if (at != run.end() && begins_with(*at, key)) return true;
  }
  return false;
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
  if (needle.empty()) return true;
  static_assert(kWindow + 1 == kPiece);
  if (needle.size() < kPiece) return in_some_window(needle);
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
