#ifndef TURNOUT_STATIC_INDEX_H
#define TURNOUT_STATIC_INDEX_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "turnout/bytes.h"
#include "turnout/node.h"

namespace turnout {

// Whole paths that end on a route by literal nodes alone, each with its route.
// Such a path is answered by the tree with that route and no capture, since a
// literal child is always tried before any parameter, so a hit here is the
// lookup's result. A bitmap over the length and the last bytes turns most
// other paths away before any hashing.
class StaticIndex {
 public:
  // The route of exactly `path`, or kNoRoute.
  std::size_t find(std::string_view path) const {
    const std::uint32_t bit = filter_bit(path);
    if ((filter_[bit >> 6] >> (bit & 63) & 1) == 0) return kNoRoute;
    return find_hashed(path);
  }

  // Makes `path` answer `route` (kNoRoute: answer nothing). Throws only
  // std::bad_alloc, and then leaves the index as it was.
  void set(std::string_view path, std::size_t route);

  // The paths of route `route`, which went, answer nothing.
  void forget_route(std::size_t route) noexcept;

  // Drops the paths that answer nothing, once they are most of the index.
  // Only saves memory: when it cannot have the room, it leaves the index as
  // it was.
  void compact() noexcept;

 private:
  // A path, as a range of `paths_`, with its hash and route.
  struct Entry {
    std::size_t offset;
    std::size_t size;
    std::uint64_t hash;
    std::size_t route;
  };

  // One bit per length and last eight bytes (fewer when the path is shorter).
  static std::uint32_t filter_bit(std::string_view path) {
    const std::size_t n = path.size();
    const std::uint64_t tail = n >= 8 ? load_u64(path.data() + n - 8) : load_up_to_8(path.data(), n);
    return static_cast<std::uint32_t>(((tail ^ n) * 0x9E3779B97F4A7C15ULL) >> (64 - kFilterBitsLog2));
  }
  static std::uint64_t hash(std::string_view path);
  std::size_t find_hashed(std::string_view path) const;
  // The slot that holds `path` or the empty slot where it would go.
  std::size_t probe(std::string_view path, std::uint64_t h) const;

  static constexpr unsigned kFilterBitsLog2 = 12;
  std::uint64_t filter_[(1u << kFilterBitsLog2) / 64] = {};
  std::vector<Entry> entries_;
  // Every entry's path, end to end: one block rather than one per path.
  std::string paths_;
  // Open addressing: 0 is an empty slot, otherwise an entry's index plus one.
  std::vector<std::uint32_t> slots_;
  // Entries whose path answers nothing.
  std::size_t dead_ = 0;
};

}  // namespace turnout

#endif
