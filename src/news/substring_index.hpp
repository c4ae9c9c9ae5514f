#pragma once
// An incremental substring index over a growing set of texts: "does any text added so far contain
// this one?" in time linear in the query, and adding a text in time linear in its length, so checking
// every new link against all kept ones stays linear.
//
// Two layers give exact answers. A set of the 8-byte pieces of every added text answers most
// questions at once: a needle with a piece no added text has cannot be inside one. Only the other
// questions reach a generalised suffix automaton, which takes in the texts added since the last such
// question just before answering it; each text enters it once.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pressby {

class SubstringIndex {
 public:
  SubstringIndex();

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
  static constexpr unsigned kPieceBits = 20;

  bool may_contain(std::string_view needle) const;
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
  std::vector<std::uint64_t> pieces_;  // bit set of hashed 8-byte pieces
  std::string pending_;                // texts not yet in the automaton, back to back
  std::vector<std::size_t> pending_ends_;
};

}  // namespace pressby
