#pragma once
// An incremental substring index over a growing set of texts (a generalised suffix automaton):
// "does any text added so far contain this one?" in time linear in the query, and adding a text in
// time linear in its length, so checking every new link against all kept ones stays linear.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pressby {

class SubstringIndex {
 public:
  SubstringIndex();

  void add(std::string_view text);
  // True when some added text contains `needle` as a byte-wise substring. The empty text is
  // contained in any added text, so it is found once anything has been added.
  bool contains(std::string_view needle) const;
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

  std::int32_t next(std::int32_t state, unsigned char byte) const;
  void set_next(std::int32_t state, unsigned char byte, std::int32_t target);
  std::int32_t clone(std::int32_t of, std::int32_t length);
  std::int32_t extend(std::int32_t last, unsigned char byte);

  std::vector<State> states_;
  std::vector<Edge> edges_;
  // The root meets nearly every byte and every suffix-link walk ends there: a direct table.
  std::array<std::int32_t, 256> root_{};
  std::size_t texts_ = 0;
};

}  // namespace pressby
