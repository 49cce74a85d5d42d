// The DFA engine: which route a path reaches, or that it reaches none, in one
// table step per path byte once the states it passes through are made.
//
// A DFA state is what the simulation (simulate.cpp) holds between two bytes,
// without the values: the threads in priority order, and the route of a match
// already certain that every one of them would take precedence over. Its
// successor for a byte follows the threads' alternatives with that byte as
// the next one and moves the waiting threads past it, as the simulation does,
// so the route it finds is the simulation's, which is the backtracking's.
//
// States are made as paths need them and kept, with the program, for the
// lookups that follow (an attacker's paths pass through the same states
// again). The cache is bounded by the program's size; when it is full it
// starts afresh. Making a state costs about what the simulation spends on one
// byte, so a path that makes a new state at every byte costs no more than
// simulating it would, and this engine never gives up.
#include "turnout/dfa.h"

#include <algorithm>
#include <cstring>

#include "turnout/closure.h"

namespace turnout {
namespace {

constexpr std::uint32_t kNoRoute32 = 0xFFFFFFFFu;
constexpr std::int32_t kUnknown = -1;

std::uint64_t packed(const DfaThread& t) { return std::uint64_t{t.state} << 32 | t.sub; }
DfaThread unpacked(std::uint64_t word) {
  return DfaThread{static_cast<std::uint32_t>(word >> 32), static_cast<std::uint32_t>(word)};
}

}  // namespace

// The closure's view of the cache (closure.h).
class DfaCache::Expansion {
 public:
  Expansion(DfaCache& cache, Meter& meter) : cache_(cache), meter_(meter) {}

  bool enter(const DfaThread& t) {
    std::uint32_t& seen = cache_.seen_[cache_.program_.state(t.state).id + t.sub];
    if (seen == cache_.stamp_) return false;
    seen = cache_.stamp_;
    return true;
  }
  DfaThread begin(DfaThread t, const State&) const { return t; }
  DfaThread take(const DfaThread&, const Alt&, std::uint32_t target) const { return DfaThread{target, 0}; }
  void wait(const DfaThread& t) { cache_.waiting_.push_back(t); }
  void match(const DfaThread&, const Alt& a) { matched = a.target; }
  void charge(std::size_t units) { meter_.charge(units); }

  std::uint32_t matched = kNoRoute32;

 private:
  DfaCache& cache_;
  Meter& meter_;
};

DfaCache::DfaCache(const Program& program, bool keep_transitions)
    : program_(program),
      classes_(program.class_count()),
      keep_transitions_(keep_transitions),
      budget_(kFixedBytes + kBytesPerProgram * (program.id_count() + program.alt_count())) {}

std::size_t DfaCache::memory() const {
  return states_.capacity() * sizeof(DState) + pool_.capacity() * sizeof(std::uint64_t) +
         transitions_.capacity() * sizeof(std::int32_t) + slots_.capacity() * sizeof(std::uint32_t) +
         seen_.capacity() * sizeof(std::uint32_t) + stack_.capacity() * sizeof(ClosureItem<DfaThread>) +
         waiting_.capacity() * sizeof(DfaThread) + next_threads_.capacity() * sizeof(std::uint64_t);
}

std::uint32_t DfaCache::start(Meter& meter) {
  if (seen_.empty()) seen_.assign(program_.id_count(), 0);
  if (start_ == kNoState) {
    // The start's closure may hold a certain match already; like any state
    // it is made into threads that wait for the first byte.
    const std::vector<std::uint64_t> threads{packed(DfaThread{program_.start(), 0})};
    start_ = intern(threads, kNoRoute32, meter);
  }
  return start_;
}

std::uint32_t DfaCache::next(std::uint32_t state, unsigned char byte, Meter& meter) {
  meter.charge(1);
  if (!keep_transitions_) return successor(state, byte, meter);
  const std::size_t at = state * classes_ + program_.byte_class(byte);
  // Making the successor may move the transitions: no reference is kept.
  if (transitions_[at] == kUnknown) transitions_[at] = static_cast<std::int32_t>(successor(state, byte, meter));
  return static_cast<std::uint32_t>(transitions_[at]);
}

EngineResult DfaCache::run(std::string_view path, Meter& meter) {
  std::uint32_t state = start(meter);
  const std::size_t n = path.size();
  for (std::size_t p = 0; p < n; ++p) {
    // Only a host that interrupts stops it; it runs with no budget.
    if (!meter.go_on()) return EngineResult{EngineResult::kGaveUp, kNoRoute, memory()};
    if (states_[state].count == 0) break;
    const unsigned char byte = static_cast<unsigned char>(path[p]);
    if (transitions_[state * classes_ + program_.byte_class(byte)] == kUnknown && full()) {
      state = restart(state, meter);
    }
    state = next(state, byte, meter);
  }
  const std::size_t route = route_at_end(state, meter);
  return EngineResult{route == kNoRoute ? EngineResult::kNotFound : EngineResult::kFound, route, memory()};
}

// Follows the threads of `state` with `next` as the next byte (-1: the end),
// collecting in waiting_ those that wait for it. Returns the route of a
// match made on the way, which drops every thread after it.
std::uint32_t DfaCache::expand(std::uint32_t state, int next, Meter& meter) {
  waiting_.clear();
  Expansion expansion(*this, meter);
  next_stamp();
  const DState d = states_[state];
  for (std::uint32_t i = 0; i < d.count; ++i) {
    if (follow(program_, unpacked(pool_[d.first + i]), next, stack_, expansion)) break;
  }
  return expansion.matched;
}

std::uint32_t DfaCache::successor(std::uint32_t state, unsigned char byte, Meter& meter) {
  const std::uint32_t matched = expand(state, byte, meter);
  const std::uint32_t pending = matched != kNoRoute32 ? matched : states_[state].pending;
  next_threads_.clear();
  next_stamp();
  for (DfaThread t : waiting_) {
    meter.charge(1);
    if (!step(program_, t, byte)) continue;
    // Two threads that reach one id go on as the first of them.
    std::uint32_t& seen = seen_[program_.state(t.state).id + t.sub];
    if (seen == stamp_) continue;
    seen = stamp_;
    next_threads_.push_back(packed(t));
  }
  return intern(next_threads_, pending, meter);
}

std::size_t DfaCache::route_at_end(std::uint32_t state, Meter& meter) {
  const std::uint32_t matched = expand(state, -1, meter);
  const std::uint32_t route = matched != kNoRoute32 ? matched : states_[state].pending;
  return route == kNoRoute32 ? kNoRoute : route;
}

std::uint32_t DfaCache::intern(const std::vector<std::uint64_t>& threads, std::uint32_t pending, Meter& meter) {
  std::uint64_t hash = 0x9E3779B97F4A7C15ULL * (std::uint64_t{pending} + 1);
  for (std::uint64_t word : threads) hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
  hash ^= hash >> 29;
  if (2 * (states_.size() + 1) > slots_.size()) grow_slots();
  const std::size_t mask = slots_.size() - 1;
  meter.charge(threads.size() + classes_);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t at = slots_[i];
    if (at == 0) {
      states_.push_back(DState{pool_.size(), static_cast<std::uint32_t>(threads.size()), pending, hash});
      pool_.insert(pool_.end(), threads.begin(), threads.end());
      if (keep_transitions_) transitions_.resize(transitions_.size() + classes_, kUnknown);
      slots_[i] = static_cast<std::uint32_t>(states_.size());
      return static_cast<std::uint32_t>(states_.size() - 1);
    }
    const DState& d = states_[at - 1];
    if (d.hash == hash && d.pending == pending && d.count == threads.size() &&
        std::equal(threads.begin(), threads.end(), pool_.begin() + static_cast<std::ptrdiff_t>(d.first))) {
      return at - 1;
    }
  }
}

void DfaCache::grow_slots() {
  std::vector<std::uint32_t> fresh(slots_.empty() ? 64 : 2 * slots_.size(), 0);
  const std::size_t mask = fresh.size() - 1;
  for (std::uint32_t s = 0; s < states_.size(); ++s) {
    std::size_t i = states_[s].hash & mask;
    while (fresh[i] != 0) i = (i + 1) & mask;
    fresh[i] = s + 1;
  }
  slots_.swap(fresh);
}

// Empties the cache, keeping `state`, which is made again; the start is made
// again when next needed.
std::uint32_t DfaCache::restart(std::uint32_t state, Meter& meter) {
  const DState d = states_[state];
  const std::vector<std::uint64_t> threads(pool_.begin() + static_cast<std::ptrdiff_t>(d.first),
                                           pool_.begin() + static_cast<std::ptrdiff_t>(d.first + d.count));
  states_.clear();
  pool_.clear();
  transitions_.clear();
  std::fill(slots_.begin(), slots_.end(), 0);
  start_ = kNoState;
  return intern(threads, d.pending, meter);
}

std::uint32_t DfaCache::next_stamp() {
  if (++stamp_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    stamp_ = 1;
  }
  return stamp_;
}

std::size_t DfaCache::used() const {
  return states_.size() * sizeof(DState) + pool_.size() * sizeof(std::uint64_t) +
         transitions_.size() * sizeof(std::int32_t) + slots_.size() * sizeof(std::uint32_t);
}

EngineResult run_dfa(const Program& program, std::string_view path, Meter& meter) {
  DfaCache& shared = program.dfa_cache();
  if (shared.busy_) {
    // A lookup that the host runs while another one of this table is under
    // way (from an interrupt check) keeps out of the other's states.
    DfaCache own(program);
    return own.run(path, meter);
  }
  struct Busy {
    explicit Busy(DfaCache& cache) : cache_(cache) { cache_.busy_ = true; }
    ~Busy() { cache_.busy_ = false; }
    DfaCache& cache_;
  } busy(shared);
  return shared.run(path, meter);
}

}  // namespace turnout
