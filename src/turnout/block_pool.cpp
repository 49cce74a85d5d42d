#include "turnout/block_pool.h"

#include <new>

namespace turnout {
namespace {

constexpr std::align_val_t kAlignment{BlockPool::kUnitBytes};

}  // namespace

BlockPool::~BlockPool() {
  for (void* chunk : chunks_) ::operator delete(chunk, kAlignment);
}

void* BlockPool::allocate(std::size_t units) {
  if (units == 0) units = 1;
  if (units > kPooledUnits) return ::operator new(units* kUnitBytes, kAlignment);
  const std::lock_guard<std::mutex> lock(mutex_);
  if (FreeBlock* block = free_[units]) {
    free_[units] = block->next;
    ++in_use_;
    return block;
  }
  const std::size_t bytes = units * kUnitBytes;
  if (static_cast<std::size_t>(end_ - next_) < bytes) {
    // Room in the list first, so that a failure leaves nothing to undo. The
    // newest chunk's uncut tail is given up: at most a block's worth.
    chunks_.reserve(chunks_.size() + 1);
    char* chunk = static_cast<char*>(::operator new(kChunkBytes, kAlignment));
    chunks_.push_back(chunk);
    next_ = chunk;
    end_ = chunk + kChunkBytes;
  }
  char* block = next_;
  next_ += bytes;
  ++in_use_;
  return block;
}

void BlockPool::release(void* block, std::size_t units) noexcept {
  if (block == nullptr) return;
  if (units == 0) units = 1;
  if (units > kPooledUnits) {
    ::operator delete(block, kAlignment);
    return;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  if (--in_use_ == 0) {
    // Nothing is in use: the lists only point into chunks, so they go, and
    // the newest chunk is kept whole for the next tree.
    for (std::size_t i = 0; i + 1 < chunks_.size(); ++i) ::operator delete(chunks_[i], kAlignment);
    chunks_.erase(chunks_.begin(), chunks_.end() - 1);
    for (FreeBlock*& head : free_) head = nullptr;
    next_ = static_cast<char*>(chunks_.front());
    end_ = next_ + kChunkBytes;
    return;
  }
  free_[units] = new (block) FreeBlock{free_[units]};
}

std::size_t BlockPool::blocks_in_use() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return in_use_;
}

std::size_t BlockPool::chunks() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return chunks_.size();
}

BlockPool& node_blocks() {
  // Never destroyed: trees held in static storage may outlive any order of
  // destruction at exit.
  static BlockPool* pool = new BlockPool();
  return *pool;
}

}  // namespace turnout
