// What a long lookup remembers, so that it examines each (node, offset) pair
// of the search at most once.
//
// Whether the search below a node fails depends only on the node and on the
// offset where the rest of the path begins, so a failure seen once holds for
// good. A parameter node scans the path for the first byte of each literal
// child; to a scan, the offsets where that byte is missing and those where the
// child is known to fail are one fact ("nothing to find here"). Once a scan
// has looked at a whole window it settles that window, as one run of offsets
// per child, so the next scan of the child over the same stretch costs one
// jump.
#ifndef TURNOUT_LOOKUP_MEMORY_H
#define TURNOUT_LOOKUP_MEMORY_H

#include <cstddef>
#include <cstdint>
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
  // Merges into `run` the runs that it now reaches.
  void absorb_following(std::map<std::size_t, std::size_t>::iterator run);

  std::map<std::size_t, std::size_t> runs_;  // begin -> end
};

// Sets of path offsets for many nodes at once. The first nodes to fail get a
// bit per offset of the path, as long as those bitmaps stay within a fixed
// size; the others share one open-addressing table of 64-offset words keyed
// by (node, word), which costs a few dozen bytes per failure at most. So a
// huge table that fails a little at many nodes holds little, and a small one
// that fails everywhere finds its failures at hand.
class FailureBits {
 public:
  explicit FailureBits(std::size_t path_size) : words_per_node_(path_size / 64 + 1) {}

  bool contains(std::uint32_t node, std::size_t pos) const {
    if (node < bitmaps_.size() && bitmaps_[node]) return (bitmaps_[node][pos / 64] >> (pos % 64) & 1) != 0;
    if (slots_.empty()) return false;
    const Slot* slot = probe(key_of(node, pos));
    return slot->key != kEmpty && (slot->bits >> (pos % 64) & 1) != 0;
  }
  void add(std::uint32_t node, std::size_t pos);

  // The most memory that bitmaps take, in 64-bit words.
  static constexpr std::size_t kBitmapWords = std::size_t{1} << 21;
  // The shortest bitmap worth its allocation, in words.
  static constexpr std::size_t kBitmapAtLeast = 8;

 private:
  struct Slot {
    std::uint64_t key;
    std::uint64_t bits;
  };
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  std::uint64_t key_of(std::uint32_t node, std::size_t pos) const { return node * words_per_node_ + pos / 64; }
  // The slot that holds `key`, or the empty slot where it would go.
  const Slot* probe(std::uint64_t key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = (key * 0x9E3779B97F4A7C15u) >> shift_;; i = (i + 1) & mask) {
      if (slots_[i].key == key || slots_[i].key == kEmpty) return &slots_[i];
    }
  }
  void grow();

  std::uint64_t words_per_node_;
  std::vector<std::unique_ptr<std::uint64_t[]>> bitmaps_;  // by node, while they fit
  std::size_t bitmap_words_left_ = kBitmapWords;
  std::vector<Slot> slots_;  // a power of two in size, at most half full
  std::size_t used_ = 0;
  unsigned shift_ = 64;
};

class SearchMemory {
 public:
  explicit SearchMemory(std::string_view path);

  // Whether entering `node` with the rest at `pos` is known to fail.
  bool known_to_fail(const Node& node, std::size_t pos) const {
    if (failed(node, pos)) return true;
    // A window settles the offsets where the child's first byte is missing
    // too. Entered at such an offset, any child fails at once, except one
    // whose key is "/": it still tries the segment parameters below it (a
    // missing "/" is tolerated). So settled offsets count only where the
    // first byte is present, and exact failures are kept apart from them.
    return !node.is_param && pos < path_.size() && static_cast<unsigned char>(path_[pos]) == node.first_key_byte() &&
           settled_contains(node, pos);
  }
  void record_failure(const Node& node, std::size_t pos);

  // The first offset in [from, last] where literal child `node` may begin:
  // its first byte is there and it is not known to fail there. Counts the
  // offsets it examines and the runs and failures it skips in `work`.
  // Returns npos when there is none.
  std::size_t next_candidate(const Node& node, std::size_t from, std::size_t last, std::size_t& work) const;
  // Every offset in [begin, end) where `node` could begin has been tried.
  void settle(const Node& node, std::size_t begin, std::size_t end);

  // The first "/" at or after `pos` (the path length when there is none), in
  // constant time.
  std::size_t first_slash(std::size_t pos) const { return next_slash_[pos]; }

 private:
  bool failed(const Node& node, std::size_t pos) const { return failed_.contains(node.id, pos); }
  bool settled_contains(const Node& node, std::size_t pos) const {
    return node.id < settled_.size() && settled_[node.id] && settled_[node.id]->contains(pos);
  }

  std::string_view path_;
  FailureBits failed_;
  std::vector<std::unique_ptr<OffsetRuns>> settled_;  // by node id, for scanned literal children
  std::vector<std::uint32_t> next_slash_;             // one entry per offset, and one for the end
};

}  // namespace turnout

#endif
