#include "turnout/lookup_memory.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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
  // The first run that ends at or after `begin` may merge with the new one,
  // and so may every run after it that begins no later than `end`.
  auto it = runs_.upper_bound(begin);
  if (it != runs_.begin() && std::prev(it)->second >= begin) --it;
  while (it != runs_.end() && it->first <= end) {
    begin = std::min(begin, it->first);
    end = std::max(end, it->second);
    it = runs_.erase(it);
  }
  runs_.emplace_hint(it, begin, end);
}

SearchMemory::SearchMemory(std::string_view path) : path_(path), next_slash_(path.size() + 1) {
  std::size_t slash = path.size();
  next_slash_[slash] = slash;
  for (std::size_t p = path.size(); p-- > 0;) {
    if (path[p] == '/') slash = p;
    next_slash_[p] = slash;
  }
}

SearchMemory::Known& SearchMemory::at(const Node& node) {
  if (node.id >= nodes_.size()) nodes_.resize(node.id + 1);
  std::unique_ptr<Known>& known = nodes_[node.id];
  if (!known) known = std::make_unique<Known>();
  return *known;
}

bool SearchMemory::known_to_fail(const Node& node, std::size_t pos) const {
  const Known* known = find(node);
  if (known == nullptr) return false;
  if (node.is_param || holds_first_byte(node, pos)) return known->settled.contains(pos);
  return known->failed_without_slash.contains(pos);
}

void SearchMemory::record_failure(const Node& node, std::size_t pos) {
  if (node.is_param || holds_first_byte(node, pos)) {
    at(node).settled.add(pos, pos + 1);
  } else if (node.key == "/") {
    at(node).failed_without_slash.add(pos, pos + 1);
  }
  // Any other literal node fails at once where its first byte is missing;
  // there is nothing worth remembering.
}

std::size_t SearchMemory::next_candidate(const Node& node, std::size_t from, std::size_t last,
                                         std::size_t& work) const {
  const Known* known = find(node);
  const char first = node.key[0];
  std::size_t p = from;
  while (p <= last) {
    std::size_t stop = last + 1;
    if (known != nullptr) {
      const OffsetRuns::Stretch open = known->settled.open_from(p);
      ++work;
      p = open.begin;
      if (p > last) break;
      stop = std::min(stop, open.end);
    }
    const void* hit = std::memchr(path_.data() + p, first, stop - p);
    if (hit != nullptr) {
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - path_.data());
      work += at - p + 1;
      return at;
    }
    work += stop - p;
    p = stop;
  }
  return std::string_view::npos;
}

void SearchMemory::settle(const Node& node, std::size_t begin, std::size_t end) { at(node).settled.add(begin, end); }

}  // namespace turnout
