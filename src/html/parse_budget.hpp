#pragma once
// What one parse may cost. gumbo follows the HTML5 tree-construction rules, and two of them are
// costly on hostile pages: every token walks the stack of open elements (so a page nested n deep
// costs about n² steps), and every paragraph re-creates all the formatting elements still active (so
// a thousand unclosed <b id=…> times ten thousand paragraphs make ten million elements).
//
// A scan before parsing estimates both: it follows the stack of open elements the way the tree
// builder does but pops only where the builder surely pops, so its depth never falls short of the
// parser's, and it keeps the list of active formatting elements, counting all of them as re-created
// whenever the parser may have closed some. A page over either limit is refused before parsing.
//
// The parse itself allocates from a ParseArena: a bump allocator that never fails an allocation
// (gumbo cannot take a failure) and is dropped in one piece, without gumbo's recursive free.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pressby::html {

// The scan's estimate of the parser's work: the depth of the stack of open elements summed over the
// tags of the page (with the scan's own walks), the deepest it gets, and the bytes of the formatting
// elements the parser re-creates.
struct ParseWork {
  std::uint64_t stack_steps = 0;
  std::size_t max_depth = 0;
  std::uint64_t clone_bytes = 0;
  std::uint64_t elements = 0;  // start tags and re-created elements
};

// Real pages stay far below these: the pages we read need under a million steps, no re-created
// elements and a few thousand elements; a generated 10 MiB article four million steps and 400,000
// elements. Each element costs the parser about 200 bytes, so the element limit also bounds memory.
struct ParseLimits {
  std::uint64_t stack_steps = 200'000'000;
  std::uint64_t clone_bytes = std::uint64_t{256} << 20;
  std::uint64_t elements = 1'000'000;
};

// Stops once a limit is passed, so the scan itself stays cheap.
ParseWork estimate_parse_work(std::string_view html, const ParseLimits& limits = {});

// Whether the parse of a page costs more than the limits allow.
inline bool exceeds(const ParseWork& work, const ParseLimits& limits = {}) {
  return work.stack_steps > limits.stack_steps || work.clone_bytes > limits.clone_bytes ||
         work.elements > limits.elements;
}

// A bump allocator for one parse: small blocks come from large chunks and are recycled by size
// when freed, large blocks come from the system; everything goes when the arena goes, without
// walking the tree.
class ParseArena {
 public:
  ParseArena() = default;
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;
  ~ParseArena();

  void* allocate(std::size_t size);
  void deallocate(void* block);
  std::size_t bytes_reserved() const { return reserved_; }

  // The shape gumbo's options take.
  static void* allocate_for(void* arena, std::size_t size);
  static void deallocate_for(void* arena, void* block);

 private:
  struct LargeBlock;
  static constexpr std::size_t kGranule = 8;
  static constexpr std::size_t kLargestSmall = 512;

  void reserve(std::size_t bytes);
  void* new_chunk_block(std::size_t total);

  std::size_t reserved_ = 0;
  std::vector<void*> chunks_;
  std::size_t next_chunk_size_ = std::size_t{64} << 10;
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  void* free_lists_[kLargestSmall / kGranule + 1] = {};
  LargeBlock* large_ = nullptr;
};

}  // namespace pressby::html
