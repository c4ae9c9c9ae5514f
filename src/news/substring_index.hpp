#pragma once
// An incremental substring index over a growing set of texts: "does any text added so far contain
// this one?" in time linear in the query, and adding a text in time linear in its length, so checking
// every new link against all kept ones stays linear.
//
// Four layers give exact answers. A set of the added texts answers a needle that equals one of them
// (a repeated link, the common case). A needle shorter than a piece (under 8 bytes) is looked up among
// the windows of the texts: the up to 7 bytes from each position, kept as a few sorted runs of keys, so
// the answer costs a few binary searches whatever was added. A Bloom filter of the 8-byte pieces of
// every added text, grown with them so it never fills up, answers most longer questions at once: a
// needle with a piece no added text has cannot be inside one. The rare questions left (a part of an
// earlier text) are answered by searching the texts, as long as the bytes searched stay within a
// multiple of the bytes added; after that by a generalised suffix automaton, which takes in the texts
// added since its last question just before answering the next; each text enters it once.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pressby {

class SubstringIndex {
 public:
  static constexpr std::size_t kSearchAllowance = std::size_t{64} << 20;

  // `search_allowance`: the bytes that searching the texts may take before the automaton answers,
  // beyond a multiple of the bytes added (0 lets the automaton answer everything the filters let by).
  explicit SubstringIndex(std::size_t search_allowance = kSearchAllowance);

  void add(std::string_view text);
  // True when some added text contains `needle` as a byte-wise substring. The empty text is
  // contained in any added text, so it is found once anything has been added.
  bool contains(std::string_view needle);
  bool empty() const { return texts_ == 0; }

 private:
  // Transitions live in one pool as per-state linked lists: no allocation per state.
  struct Edge {
    std::int32_t target;
    std::int32_t next;  // next edge of the same state, -1 at the end
    unsigned char byte;
  };
  struct State {
    std::int32_t length = 0;
    std::int32_t link = -1;
    std::int32_t first_edge = -1;
  };

  static constexpr std::size_t kPiece = 8;
  static constexpr unsigned kFirstFilterBits = 20;
  static constexpr std::size_t kFilterBitsPerPiece = 8;
  static constexpr std::size_t kSearchFactor = 32;

  bool in_some_window(std::string_view needle);
  void take_in_windows();
  bool may_contain(std::string_view needle) const;
  void add_pieces(std::string_view text);
  void grow_filter();
  void take_in_pending();
  std::int32_t next(std::int32_t state, unsigned char byte) const;
  void set_next(std::int32_t state, unsigned char byte, std::int32_t target);
  std::int32_t clone(std::int32_t of, std::int32_t length);
  std::int32_t extend(std::int32_t last, unsigned char byte);

  std::vector<State> states_;
  std::vector<Edge> edges_;
  // The root meets nearly every byte and every suffix-link walk ends there: a direct table.
  std::array<std::int32_t, 256> root_{};
  std::size_t texts_ = 0;
  std::unordered_set<std::string> texts_added_;
  unsigned filter_bits_ = kFirstFilterBits;  // the filter has 2^filter_bits_ bits
  std::size_t pieces_added_ = 0;
  std::vector<std::uint64_t> pieces_;      // Bloom filter of the 8-byte pieces, two bits a piece
  std::vector<const std::string*> order_;  // the distinct texts in the order added
  std::size_t added_bytes_ = 0;
  std::size_t searched_bytes_ = 0;
  std::size_t search_allowance_;
  std::vector<const std::string*> pending_;  // texts not yet in the automaton, kept in texts_added_
  // Sorted runs of window keys without repeats, each more than twice as long as the next; the first
  // `windowed_texts_` texts of order_ are in them.
  std::vector<std::vector<std::uint64_t>> window_runs_;
  std::size_t windowed_texts_ = 0;
};

}  // namespace pressby
