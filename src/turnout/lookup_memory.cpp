#include "turnout/lookup_memory.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace turnout {

bool OffsetRuns::contains(std::size_t p) const {
  auto after = runs_.upper_bound(p);
  return after != runs_.begin() && std::prev(after)->second > p;
}

OffsetRuns::Stretch OffsetRuns::open_from(std::size_t p) const {
  auto after = runs_.upper_bound(p);
  if (after != runs_.begin()) {
    auto holding = std::prev(after);
    // Runs never touch, so the end of the run that holds `p` is open.
    if (holding->second > p) p = holding->second;
  }
  return Stretch{p, after == runs_.end() ? std::string_view::npos : after->first};
}

void OffsetRuns::add(std::size_t begin, std::size_t end) {
  if (begin >= end) return;
  auto after = runs_.upper_bound(begin);
  if (after != runs_.begin()) {
    auto before = std::prev(after);
    if (before->second >= begin) {
      // The run before touches the new one: it grows in place. Scans settle
      // windows that mostly lie inside or extend a run, so this is the
      // common case, and it allocates nothing.
      if (before->second < end) {
        before->second = end;
        absorb_following(before);
      }
      return;
    }
  }
  if (after != runs_.end() && after->first <= end) {
    // The next run begins inside the new one: it moves its start back,
    // keeping its map node.
    auto run = runs_.extract(after);
    run.key() = begin;
    run.mapped() = std::max(run.mapped(), end);
    absorb_following(runs_.insert(std::move(run)).position);
    return;
  }
  runs_.emplace_hint(after, begin, end);
}

void OffsetRuns::absorb_following(std::map<std::size_t, std::size_t>::iterator run) {
  for (auto next = std::next(run); next != runs_.end() && next->first <= run->second;) {
    run->second = std::max(run->second, next->second);
    next = runs_.erase(next);
  }
}

void FailureBits::add(std::uint32_t node, std::size_t pos) {
  if (node >= bitmaps_.size()) bitmaps_.resize(node + 1);
  // On a short path a node's failures fit a slot or two of the table.
  if (!bitmaps_[node] && words_per_node_ >= kBitmapAtLeast && words_per_node_ <= bitmap_words_left_) {
    bitmap_words_left_ -= words_per_node_;
    bitmaps_[node] = std::make_unique<std::uint64_t[]>(words_per_node_);
  }
  if (bitmaps_[node]) {
    bitmaps_[node][pos / 64] |= std::uint64_t{1} << (pos % 64);
    return;
  }
  if (2 * (used_ + 1) > slots_.size()) grow();
  const std::uint64_t key = key_of(node, pos);
  Slot* slot = const_cast<Slot*>(probe(key));
  if (slot->key == kEmpty) {
    slot->key = key;
    slot->bits = 0;
    ++used_;
  }
  slot->bits |= std::uint64_t{1} << (pos % 64);
}

void FailureBits::grow() {
  std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size(), Slot{kEmpty, 0});
  old.swap(slots_);
  shift_ = 64;
  for (std::size_t size = slots_.size(); size > 1; size /= 2) --shift_;
  for (const Slot& slot : old) {
    if (slot.key != kEmpty) *const_cast<Slot*>(probe(slot.key)) = slot;
  }
}

SearchMemory::SearchMemory(std::string_view path) : path_(path), failed_(path.size()) {
  // Offsets are held in 32 bits; R's strings are shorter than 2^31 bytes.
  if (path.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("path too long");
  next_slash_.resize(path.size() + 1);
  std::uint32_t slash = static_cast<std::uint32_t>(path.size());
  next_slash_[slash] = slash;
  for (std::size_t p = path.size(); p-- > 0;) {
    if (path[p] == '/') slash = static_cast<std::uint32_t>(p);
    next_slash_[p] = slash;
  }
}

void SearchMemory::record_failure(const Node& node, std::size_t pos) { failed_.add(node.id, pos); }

std::size_t SearchMemory::next_candidate(const Node& node, std::size_t from, std::size_t last,
                                         std::size_t& work) const {
  const OffsetRuns* settled = node.id < settled_.size() ? settled_[node.id].get() : nullptr;
  const char first = static_cast<char>(node.first_key_byte());
  std::size_t p = from;
  while (p <= last) {
    std::size_t stop = last + 1;
    if (settled != nullptr) {
      const OffsetRuns::Stretch open = settled->open_from(p);
      ++work;
      p = open.begin;
      if (p > last) break;
      stop = std::min(stop, open.end);
    }
    const void* hit = std::memchr(path_.data() + p, first, stop - p);
    if (hit == nullptr) {
      work += stop - p;
      p = stop;
      continue;
    }
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - path_.data());
    work += at - p + 1;
    // A failure not yet settled lies in the window being scanned, which is
    // settled once the scan is done: each is stepped over once.
    if (!failed(node, at)) return at;
    p = at + 1;
  }
  return std::string_view::npos;
}

void SearchMemory::settle(const Node& node, std::size_t begin, std::size_t end) {
  if (node.id >= settled_.size()) settled_.resize(node.id + 1);
  std::unique_ptr<OffsetRuns>& runs = settled_[node.id];
  if (!runs) runs = std::make_unique<OffsetRuns>();
  runs->add(begin, end);
}

}  // namespace turnout
