/*
 * Allocates and frees blocks by a word kept just in front of each one: its size class if small, 0
 * if large. allocate takes a small block from the free list of its class, or else has
 * new_chunk_block cut one, and links a large one into a list. deallocate reads that word to choose
 * the way back, so it must get only pointers that allocate returned.
 */
#include "html/parse_arena.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace pressby::html {

// A large block's header; the last word is 0 where a small block's holds its size class.
struct ParseArena::LargeBlock {
  LargeBlock* prev;
  LargeBlock* next;
  std::size_t size;
  // Must stay the last member, since deallocate reads the eight bytes before the block.
  std::uint64_t size_class;
};

ParseArena::~ParseArena() {
  for (void* chunk : chunks_) std::free(chunk);
  while (large_ != nullptr) std::free(std::exchange(large_, large_->next));
}

void ParseArena::reserve(std::size_t bytes) { reserved_ += bytes; }

void* ParseArena::new_chunk_block(std::size_t total) {
  // What is left of the old chunk is abandoned; both pointers start null, so the first call lands
  // here.
  if (static_cast<std::size_t>(limit_ - cursor_) < total) {
    std::size_t size = std::max(next_chunk_size_, total);
    void* chunk = std::malloc(size);
    if (chunk == nullptr) throw std::bad_alloc();
    chunks_.push_back(chunk);
    reserve(size);
    cursor_ = static_cast<char*>(chunk);
    limit_ = cursor_ + size;
    next_chunk_size_ = std::min(next_chunk_size_ * 2, std::size_t{16} << 20);
  }
  void* block = cursor_;
  cursor_ += total;
  return block;
}

void* ParseArena::allocate(std::size_t size) {
  // 13 bytes give class 2, 16 bytes; zero bytes still give class 1, because 0 marks a large block.
  std::size_t size_class = std::max<std::size_t>(1, (size + kGranule - 1) / kGranule);
  if (size_class * kGranule <= kLargestSmall) {
    void* block = free_lists_[size_class];
    if (block != nullptr) {
      std::memcpy(&free_lists_[size_class], block, sizeof(void*));
      return block;
    }
    auto* header = static_cast<std::uint64_t*>(new_chunk_block(kGranule + size_class * kGranule));
    *header = size_class;
    return header + 1;
  }
  auto* large = static_cast<LargeBlock*>(std::malloc(sizeof(LargeBlock) + size));
  if (large == nullptr) throw std::bad_alloc();
  *large = LargeBlock{.prev = nullptr, .next = large_, .size = size, .size_class = 0};
  if (large_ != nullptr) large_->prev = large;
  large_ = large;
  reserve(size);
  return large + 1;
}

void ParseArena::deallocate(void* block) {
  if (block == nullptr) return;
  std::uint64_t size_class;
  std::memcpy(&size_class, static_cast<char*>(block) - sizeof size_class, sizeof size_class);
  if (size_class != 0) {
    // The freed block's own first bytes hold the link to the next free one; its header stays
    // intact for reuse.
    std::memcpy(block, &free_lists_[size_class], sizeof(void*));
    free_lists_[size_class] = block;
    return;
  }
  LargeBlock* large = static_cast<LargeBlock*>(block) - 1;
  if (large->prev != nullptr) large->prev->next = large->next;
  if (large->next != nullptr) large->next->prev = large->prev;
  if (large_ == large) large_ = large->next;
  // Small blocks stay counted, as their chunk is kept until the destructor.
  reserved_ -= large->size;
  std::free(large);
}

void* ParseArena::allocate_for(void* arena, std::size_t size) {
  return static_cast<ParseArena*>(arena)->allocate(size);
}

void ParseArena::deallocate_for(void* arena, void* block) { static_cast<ParseArena*>(arena)->deallocate(block); }

}  // namespace pressby::html
