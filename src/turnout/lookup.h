// Route lookup: which route a path reaches, and where each of its parameters
// lies in the path.
#ifndef TURNOUT_LOOKUP_H
#define TURNOUT_LOOKUP_H

#include <cstddef>
#include <optional>
#include <string_view>

#include "turnout/interrupt.h"
#include "turnout/node.h"
#include "turnout/small_vector.h"

namespace turnout {

// A half-open byte range of the looked-up path.
struct Capture {
  std::size_t start;
  std::size_t end;
};

using Captures = SmallVector<Capture, 8>;

// The lookup counts its work in units: a step into a node, a byte of a key
// compared, an offset of the path examined, a stretch of remembered offsets
// jumped. No lookup counts more than
//
//   kWorkBound * (S + 1) * (n + 1)
//
// units, S being the tree's size (its nodes plus the bytes of its keys) and n
// the path's length in bytes. The search first runs without memory, which
// suits every ordinary lookup; once it has spent a budget of
// kPlainWorkFactor * (nodes + n + 1) units it starts over with memory on from
// the first step. With memory it enters each (node, offset) pair at most once
// and examines each offset at most once per scanned child (lookup_memory.h),
// which with the few units of each step and key comparison comes to at most
// kMemoryWorkFactor * (S + 1) * (n + 1); apart from windows shorter than
// kSettleAtLeast, which each entry of the scanning parameter may examine
// again, at most 2 * kSettleAtLeast units (offsets and remembered failures)
// per child and entry.
constexpr std::size_t kPlainWorkFactor = 8;
constexpr std::size_t kMemoryWorkFactor = 16;
constexpr std::size_t kSettleAtLeast = 16;
constexpr std::size_t kWorkBound = kPlainWorkFactor + kMemoryWorkFactor + 2 * kSettleAtLeast;

constexpr std::size_t plain_work_budget(std::size_t node_count, std::size_t path_size) {
  return kPlainWorkFactor * (node_count + path_size + 1);
}

struct FindOptions {
  // Units of work the search may spend without memory before it starts over
  // with memory; 0 turns memory on from the first step. The default never
  // turns it on, which only tests want: the bound above holds for a budget
  // of at most plain_work_budget(), as Turnout::find gives.
  std::size_t plain_budget = static_cast<std::size_t>(-1);
  // Called about every kInterruptEvery units of work; may throw.
  InterruptCheck interrupt;
};

// What a lookup did, for tests and benchmarks.
struct FindReport {
  std::size_t work = 0;
  bool used_memory = false;
};

// Depth-first lookup of `path` from `root`. On success returns the route
// number and leaves one capture per parameter of the matched chain in
// `captures`, deepest first; on failure returns nothing and leaves it empty.
std::optional<std::size_t> find(const Node& root, std::string_view path, Captures& captures,
                                const FindOptions& options = FindOptions(), FindReport* report = nullptr);

}  // namespace turnout

#endif
