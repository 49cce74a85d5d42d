#ifndef TURNOUT_BLOCK_POOL_H
#define TURNOUT_BLOCK_POOL_H

#include <cstddef>
#include <mutex>
#include <vector>

namespace turnout {

// Memory for blocks of tree nodes, in units of one cache line. Blocks are cut
// from large chunks in the order they are asked for, so that a node never
// straddles two lines, nodes made together lie together, and a block carries
// no allocator header. A released block waits on a list for its size; when
// no block is left in use, all chunks but the newest are freed.
// Blocks larger than kPooledUnits come straight from operator new, aligned
// the same way. Safe to use from several threads.
class BlockPool {
 public:
  static constexpr std::size_t kUnitBytes = 64;
  static constexpr std::size_t kPooledUnits = 64;
  static constexpr std::size_t kChunkBytes = 256 * 1024;

  BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  // Every block must have been released.
  ~BlockPool();

  // A block of `units` (at least one) lines, aligned to a line. Throws
  // std::bad_alloc and changes nothing when there is no memory.
  void* allocate(std::size_t units);
  // Takes back a block made for `units` lines. A block of at most
  // kPooledUnits may be given back as fewer (its tail is then unused until
  // the pool empties), never as more.
  void release(void* block, std::size_t units) noexcept;

  // Blocks in use, and chunks held.
  std::size_t blocks_in_use() const;
  std::size_t chunks() const;

 private:
  struct FreeBlock {
    FreeBlock* next;
  };

  mutable std::mutex mutex_;
  FreeBlock* free_[kPooledUnits + 1] = {};
  // The part of the newest chunk not yet cut.
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::vector<void*> chunks_;
  std::size_t in_use_ = 0;
};

// The pool of every tree's node blocks.
BlockPool& node_blocks();

}  // namespace turnout

#endif
