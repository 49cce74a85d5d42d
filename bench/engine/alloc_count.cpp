/*
 * Counts heap blocks and their usable bytes by standing between the program and the allocator.
 * With the linker's wrap option, calls to malloc and its relatives land in the __wrap_ functions,
 * which update two shared counters and pass the request to __real_. The replaced operator new and
 * delete go through malloc, aligned_alloc and free, so they are counted there and must not touch
 * the counters themselves.
 */
#include "alloc_count.h"

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void __real_free(void* block);
void* __real_aligned_alloc(std::size_t alignment, std::size_t size);
}

namespace {

// One thread only: the benchmarks run on the main thread.
std::uint64_t allocations = 0;
// Signed, because a block obtained outside the wrappers but freed through them is subtracted
// without ever having been added.
std::int64_t live_bytes = 0;

void* counted(void* block) {
  if (block != nullptr) {
    ++allocations;
    live_bytes += static_cast<std::int64_t>(malloc_usable_size(block));
  }
  return block;
}

void uncount(void* block) {
  if (block != nullptr) live_bytes -= static_cast<std::int64_t>(malloc_usable_size(block));
}

void* new_block(std::size_t size) {
  // malloc(0) may return null, which would be taken for failure here, so zero asks for one byte.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* new_aligned_block(std::size_t size, std::align_val_t alignment) {
  const std::size_t align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + align - 1) / align * align;
  // Size 20 with alignment 16 rounds to 35 / 16 * 16 = 32; size 0 rounds to 0 and takes one full
  // alignment instead.
  void* block = aligned_alloc(align, rounded == 0 ? align : rounded);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

extern "C" {
void* __wrap_malloc(std::size_t size) { return counted(__real_malloc(size)); }
void* __wrap_calloc(std::size_t count, std::size_t size) { return counted(__real_calloc(count, size)); }
void* __wrap_realloc(void* block, std::size_t size) {
  // Must precede the call, since the old block's size cannot be read once realloc has released it.
  // Growing usable bytes from 24 to 40 adds 16 to live_bytes and one to allocations, even when the
  // block stays in place.
  uncount(block);
  void* moved = __real_realloc(block, size);
  if (moved == nullptr) {
    // The old block is still there when realloc fails.
    if (block != nullptr && size != 0) live_bytes += static_cast<std::int64_t>(malloc_usable_size(block));
    // With size 0 glibc frees the block and returns null, so its bytes stay subtracted.
    return nullptr;
  }
  return counted(moved);
}
void __wrap_free(void* block) {
  uncount(block);
  __real_free(block);
}
void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size) {
  return counted(__real_aligned_alloc(alignment, size));
}
}

void* operator new(std::size_t size) { return new_block(size); }
void* operator new[](std::size_t size) { return new_block(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return new_aligned_block(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return new_aligned_block(size, alignment); }

// One free serves every form, as blocks from aligned_alloc are released by it too.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }

namespace alloc_count {

Totals now() { return Totals{allocations, live_bytes}; }

}  // namespace alloc_count
