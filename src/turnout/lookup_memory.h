// What a long lookup remembers, so that it examines each (node, offset) pair
// of the search at most once.
//
// Whether the search below a node fails depends only on the node and on the
// offset where the rest of the path begins, so a failure seen once holds for
// good. A parameter node scans the path for the first byte of each literal
// child; the offsets where that byte is missing and the offsets where the
// child is known to fail are the same fact to a scan ("nothing to find
// here"), and they are kept together, as runs of settled offsets per child.
// A scan jumps over a run in one step, and once it has looked at a whole
// window it settles that window, so the next scan of the child over the same
// stretch costs one jump.
#ifndef TURNOUT_LOOKUP_MEMORY_H
#define TURNOUT_LOOKUP_MEMORY_H

#include <cstddef>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "turnout/node.h"

namespace turnout {

// A set of path offsets held as disjoint, non-adjacent half-open runs.
class OffsetRuns {
 public:
  bool contains(std::size_t p) const;
  // The first offset at or after `p` outside every run, and the first offset
  // after that inside one (npos when no run follows): the open stretch.
  struct Stretch {
    std::size_t begin;
    std::size_t end;
  };
  Stretch open_from(std::size_t p) const;
  // Adds [begin, end), merging the runs it touches.
  void add(std::size_t begin, std::size_t end);
  std::size_t run_count() const { return runs_.size(); }

 private:
  std::map<std::size_t, std::size_t> runs_;  // begin -> end
};

class SearchMemory {
 public:
  explicit SearchMemory(std::string_view path);

  // Whether entering `node` with the rest at `pos` is known to fail.
  bool known_to_fail(const Node& node, std::size_t pos) const;
  void record_failure(const Node& node, std::size_t pos);

  // The first open offset in [from, last] where literal child `node` may
  // begin: its first byte is there and it is not known to fail there. Counts
  // the offsets it examines and the runs it jumps in `work`. Returns npos
  // when there is none.
  std::size_t next_candidate(const Node& node, std::size_t from, std::size_t last, std::size_t& work) const;
  // Every candidate offset of `node` in [begin, end) has been tried and failed.
  void settle(const Node& node, std::size_t begin, std::size_t end);

  // The first "/" at or after `pos` (the path length when there is none), in
  // constant time.
  std::size_t first_slash(std::size_t pos) const { return next_slash_[pos]; }

 private:
  struct Known {
    // Literal nodes: offsets settled for scans (first byte missing, or known
    // to fail). Parameter nodes: offsets known to fail.
    OffsetRuns settled;
    // Literal nodes with the key "/" only: failures at offsets that do not
    // hold a "/". Entered there, such a node still tries the segment
    // parameters below it (a missing "/" is tolerated), so a mismatch there
    // is no failure and the two facts must stay apart.
    OffsetRuns failed_without_slash;
  };

  bool holds_first_byte(const Node& node, std::size_t pos) const {
    return pos < path_.size() && path_[pos] == node.key[0];
  }
  const Known* find(const Node& node) const { return node.id < nodes_.size() ? nodes_[node.id].get() : nullptr; }
  Known& at(const Node& node);

  std::string_view path_;
  std::vector<std::unique_ptr<Known>> nodes_;  // by node id
  std::vector<std::size_t> next_slash_;        // one entry per offset, and one for the end
};

}  // namespace turnout

#endif
