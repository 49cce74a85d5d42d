/*
 * Keeps whole paths in an open-addressed hash table that answers each with its route. A lookup
 * hashes the path and probes the slots, which lead to entries, which in turn point into one shared
 * block of path text. Withdrawing a path only sets its entry's route to kNoRoute, so probe runs
 * stay unbroken. Such dead entries are counted until compact() rebuilds the index without them.
 */
#include "turnout/static_index.h"

#include <new>

#include "turnout/bytes.h"

namespace turnout {
namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;

}  // namespace

// A multiply per word; the slot comes from the top bits, where every word
// has had its say.
std::uint64_t StaticIndex::hash(std::string_view path) {
  const char* p = path.data();
  const std::size_t n = path.size();
  // Seeding with the length separates paths whose loaded words agree. A 13-byte path then mixes
  // bytes 0 to 7, and bytes 5 to 12 as its tail.
  std::uint64_t h = (n + 1) * kMultiplier;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) h = (h ^ load_u64(p + i)) * kMultiplier;
  if (i < n) {
    // The last eight bytes again when there are that many: one load, no loop.
    const std::uint64_t tail = n >= 8 ? load_u64(p + n - 8) : load_up_to_8(p + i, n - i);
    h = (h ^ tail) * kMultiplier;
  }
  return h ^ (h >> 31);
}

std::size_t StaticIndex::probe(std::string_view path, std::uint64_t h) const {
  // The mask needs a power-of-two slot count, and the loop ends only because set() leaves empty
  // slots. Callers must rule out an empty table first.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = static_cast<std::size_t>(h >> 32) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t at = slots_[slot];
    if (at == 0) return slot;
    const Entry& entry = entries_[at - 1];
    if (entry.hash == h && entry.size == path.size() &&
        same_bytes(paths_.data() + entry.offset, path.data(), path.size())) {
      return slot;
    }
  }
}

std::size_t StaticIndex::find_hashed(std::string_view path) const {
  if (slots_.empty()) return kNoRoute;
  const std::uint32_t at = slots_[probe(path, hash(path))];
  return at == 0 ? kNoRoute : entries_[at - 1].route;
}

void StaticIndex::set(std::string_view path, std::size_t route) {
  const std::uint64_t h = hash(path);
  if (!slots_.empty()) {
    const std::uint32_t at = slots_[probe(path, h)];
    if (at != 0) {
      Entry& entry = entries_[at - 1];
      if (entry.route == kNoRoute && route != kNoRoute) --dead_;
      if (entry.route != kNoRoute && route == kNoRoute) ++dead_;
      entry.route = route;
      return;
    }
  }
  // An unknown path already answers nothing, so no entry is spent on it.
  if (route == kNoRoute) return;
  if (entries_.size() >= UINT32_MAX - 1) throw std::bad_alloc();
  // At most half full. Every step below that can fail comes before the first
  // change, except the rehash, which only rebuilds slots from the entries.
  std::size_t slot_count = slots_.empty() ? 16 : slots_.size();
  while (2 * (entries_.size() + 1) > slot_count) slot_count *= 2;
  // Room is made now so that the push_back below cannot throw once the slots have changed.
  // Doubling keeps repeated inserts cheap.
  if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.empty() ? 16 : 2 * entries_.size());
  const std::size_t offset = paths_.size();
  paths_.append(path);
  if (slot_count != slots_.size()) {
    std::vector<std::uint32_t> fresh;
    try {
      fresh.assign(slot_count, 0);
    } catch (...) {
      paths_.resize(offset);
      throw;
    }
    fresh.swap(slots_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      // Entries hold distinct paths, so each probe ends at an empty slot. The stored hash saves
      // rehashing the text.
      slots_[probe(std::string_view(paths_.data() + e.offset, e.size), e.hash)] = static_cast<std::uint32_t>(i + 1);
    }
  }
  // Probed afresh, since a rehash moves the slots.
  const std::size_t slot = probe(path, h);
  entries_.push_back(Entry{offset, path.size(), h, route});
  slots_[slot] = static_cast<std::uint32_t>(entries_.size());
  const std::uint32_t bit = filter_bit(path);
  filter_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
}

// Scans every entry, as several paths may share a route. Filter bits stay set, so these paths
// still reach the table and get kNoRoute there.
void StaticIndex::forget_route(std::size_t route) noexcept {
  for (Entry& entry : entries_) {
    if (entry.route == route) {
      entry.route = kNoRoute;
      ++dead_;
    }
  }
}

void StaticIndex::compact() noexcept {
  // With 64 dead, an index of 128 entries is rebuilt but one of 129 is not.
  if (dead_ < 64 || 2 * dead_ < entries_.size()) return;
  StaticIndex fresh;
  try {
    for (const Entry& entry : entries_) {
      if (entry.route != kNoRoute) fresh.set(std::string_view(paths_.data() + entry.offset, entry.size), entry.route);
    }
  } catch (...) {
    return;
  }
  *this = std::move(fresh);
}

}  // namespace turnout
