#pragma once
// The memory of one parse. gumbo cannot take a failed allocation and frees its tree node by node,
// recursively; a Document's parse allocates from a ParseArena instead, which never fails an
// allocation and is dropped in one piece.

#include <cstddef>
#include <vector>

namespace pressby::html {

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
