#ifndef BRINDLE_BENCH_ALLOC_COUNT_H
#define BRINDLE_BENCH_ALLOC_COUNT_H

#include <cstdint>

namespace alloc_count {

// Heap use of this program's own code and of the engine linked into it:
// operator new and delete are replaced, and malloc, calloc, realloc and free
// are wrapped at link time, so both roads into the heap are counted.
struct Totals {
  std::uint64_t allocations;  // blocks handed out so far
  std::int64_t live_bytes;    // usable bytes of the blocks not yet freed
};

Totals now();

}  // namespace alloc_count

#endif
