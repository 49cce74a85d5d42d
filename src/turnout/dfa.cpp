// The DFA engine: which route a path reaches, or that it reaches none, in one
// table step per path byte once the states it passes through are made.
//
// A DFA state is what the simulation (simulate.cpp) holds between two bytes,
// without the values: the threads in priority order, and the route of a match
// already certain that every one of them would take precedence over. Its
// successor for a byte follows the threads' alternatives with that byte as
// the next one and moves the waiting threads past it, as the simulation does,
// so the route it finds is the simulation's, which is the backtracking's.
// States are made as the path needs them and kept in a cache of bounded
// size; when the cache is full it starts afresh. Making a state costs about
// what the simulation spends on one byte, so a path that makes a new state
// at every byte costs no more than simulating it would, and this engine
// never gives up.
#include <algorithm>
#include <cstring>
#include <vector>

#include "turnout/closure.h"
#include "turnout/engines.h"

namespace turnout {
namespace {

constexpr std::uint32_t kNoRoute32 = 0xFFFFFFFFu;
constexpr std::int32_t kUnknown = -1;

struct Thread {
  std::uint32_t state;
  std::uint32_t sub;
};

std::uint64_t packed(const Thread& t) { return std::uint64_t{t.state} << 32 | t.sub; }
Thread unpacked(std::uint64_t word) {
  return Thread{static_cast<std::uint32_t>(word >> 32), static_cast<std::uint32_t>(word)};
}

class Dfa {
 public:
  Dfa(const Program& program, std::string_view path, Meter& meter)
      : program_(program),
        path_(path),
        meter_(meter),
        classes_(program.class_count()),
        seen_(program.id_count(), 0),
        budget_(kDfaFixedBytes + kDfaBytesPerProgram * (program.id_count() + program.alt_count()) +
                kDfaBytesPerByte * path.size()) {}

  EngineResult run() {
    EngineResult result;
    std::vector<std::uint64_t> threads{packed(Thread{program_.start(), 0})};
    // The start's closure may already hold a certain match, and waits for
    // the first byte like any state: it is made for the first byte.
    std::uint32_t state = intern(threads, kNoRoute32);
    const std::size_t n = path_.size();
    for (std::size_t p = 0; p < n; ++p) {
      // Only a host that interrupts stops it; it runs with no budget.
      if (!meter_.go_on()) return EngineResult{EngineResult::kGaveUp, kNoRoute, peak_};
      if (states_[state].count == 0) break;
      const std::size_t c = program_.byte_class(static_cast<unsigned char>(path_[p]));
      std::int32_t next = transitions_[state * classes_ + c];
      meter_.charge(1);
      if (next == kUnknown) {
        if (cache_used() > budget_) state = restart(state);
        next = static_cast<std::int32_t>(successor(state, c));
        transitions_[state * classes_ + c] = next;
      }
      state = static_cast<std::uint32_t>(next);
    }
    result.route = at_end(state);
    result.kind = result.route == kNoRoute ? EngineResult::kNotFound : EngineResult::kFound;
    result.memory = peak_;
    return result;
  }

  // The closure's view of this engine (closure.h).
  bool enter(const Thread& t) {
    std::uint32_t& seen = seen_[program_.state(t.state).id + t.sub];
    if (seen == stamp_) return false;
    seen = stamp_;
    return true;
  }
  Thread begin(Thread t, const State&) const { return t; }
  Thread take(const Thread&, const Alt&, std::uint32_t target) const { return Thread{target, 0}; }
  void wait(const Thread& t) { waiting_.push_back(t); }
  void match(const Thread&, const Alt& a) { matched_ = a.target; }
  void charge(std::size_t units) { meter_.charge(units); }

 private:
  // The cache may grow with the program and with the path, which is where
  // it pays; see lookup.h for the bound these make.
  static constexpr std::size_t kDfaFixedBytes = std::size_t{512} << 10;
  static constexpr std::size_t kDfaBytesPerProgram = 64;
  static constexpr std::size_t kDfaBytesPerByte = 8;

  struct DState {
    std::size_t first;  // in pool_
    std::uint32_t count;
    std::uint32_t pending;  // a certain match below every thread, or kNoRoute32
    std::uint64_t hash;
  };

  // Follows the threads of `state` with `next` as the next byte (-1: the
  // end), collecting in waiting_ those that wait for it. Returns the route
  // of a match made on the way, which drops every thread after it.
  std::uint32_t expand(std::uint32_t state, int next) {
    waiting_.clear();
    matched_ = kNoRoute32;
    ++stamp_;
    const DState d = states_[state];
    for (std::uint32_t i = 0; i < d.count; ++i) {
      if (follow(program_, unpacked(pool_[d.first + i]), next, stack_, *this)) return matched_;
    }
    return kNoRoute32;
  }

  std::uint32_t successor(std::uint32_t state, std::size_t c) {
    const unsigned char byte = program_.class_byte(c);
    const std::uint32_t matched = expand(state, byte);
    const std::uint32_t pending = matched != kNoRoute32 ? matched : states_[state].pending;
    next_threads_.clear();
    ++stamp_;
    for (Thread t : waiting_) {
      meter_.charge(1);
      if (!step(program_, t, byte)) continue;
      // Two threads that reach one id go on as the first of them.
      std::uint32_t& seen = seen_[program_.state(t.state).id + t.sub];
      if (seen == stamp_) continue;
      seen = stamp_;
      next_threads_.push_back(packed(t));
    }
    return intern(next_threads_, pending);
  }

  std::size_t at_end(std::uint32_t state) {
    const std::uint32_t matched = expand(state, -1);
    const std::uint32_t route = matched != kNoRoute32 ? matched : states_[state].pending;
    return route == kNoRoute32 ? kNoRoute : route;
  }

  // The index of the state of `threads` and `pending`, made if new.
  std::uint32_t intern(const std::vector<std::uint64_t>& threads, std::uint32_t pending) {
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL * (pending + 1);
    for (std::uint64_t word : threads) hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
    hash ^= hash >> 29;
    if (2 * (states_.size() + 1) > slots_.size()) grow_slots();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const std::uint32_t at = slots_[i];
      if (at == 0) {
        states_.push_back(DState{pool_.size(), static_cast<std::uint32_t>(threads.size()), pending, hash});
        pool_.insert(pool_.end(), threads.begin(), threads.end());
        transitions_.resize(transitions_.size() + classes_, kUnknown);
        slots_[i] = static_cast<std::uint32_t>(states_.size());
        meter_.charge(threads.size() + classes_);
        peak_ = std::max(peak_, memory_now());
        return static_cast<std::uint32_t>(states_.size() - 1);
      }
      const DState& d = states_[at - 1];
      if (d.hash == hash && d.pending == pending && d.count == threads.size() &&
          std::equal(threads.begin(), threads.end(), pool_.begin() + static_cast<std::ptrdiff_t>(d.first))) {
        return at - 1;
      }
    }
  }

  void grow_slots() {
    std::vector<std::uint32_t> fresh(slots_.empty() ? 64 : 2 * slots_.size(), 0);
    const std::size_t mask = fresh.size() - 1;
    for (std::uint32_t s = 0; s < states_.size(); ++s) {
      std::size_t i = states_[s].hash & mask;
      while (fresh[i] != 0) i = (i + 1) & mask;
      fresh[i] = s + 1;
    }
    slots_.swap(fresh);
  }

  // Empties the cache, keeping only `state`, which becomes state 0.
  std::uint32_t restart(std::uint32_t state) {
    const DState d = states_[state];
    std::vector<std::uint64_t> threads(pool_.begin() + static_cast<std::ptrdiff_t>(d.first),
                                       pool_.begin() + static_cast<std::ptrdiff_t>(d.first + d.count));
    states_.clear();
    pool_.clear();
    transitions_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
    return intern(threads, d.pending);
  }

  // What the cache holds now; the vectors keep their room when it restarts.
  std::size_t cache_used() const {
    return states_.size() * sizeof(DState) + pool_.size() * sizeof(std::uint64_t) +
           transitions_.size() * sizeof(std::int32_t) + slots_.size() * sizeof(std::uint32_t);
  }

  std::size_t memory_now() const {
    return states_.capacity() * sizeof(DState) + pool_.capacity() * sizeof(std::uint64_t) +
           transitions_.capacity() * sizeof(std::int32_t) + slots_.capacity() * sizeof(std::uint32_t) +
           seen_.capacity() * sizeof(std::uint32_t) + stack_.capacity() * sizeof(ClosureItem<Thread>) +
           (waiting_.capacity() + next_threads_.capacity()) * sizeof(std::uint64_t);
  }

  const Program& program_;
  std::string_view path_;
  Meter& meter_;
  std::size_t classes_;
  std::vector<DState> states_;
  std::vector<std::uint64_t> pool_;
  std::vector<std::int32_t> transitions_;  // states_.size() * classes_
  std::vector<std::uint32_t> slots_;       // open addressing: a state's index plus one, or 0
  std::vector<std::uint32_t> seen_;        // by dense id: the stamp of the expansion that entered it
  std::uint32_t stamp_ = 0;
  std::vector<ClosureItem<Thread>> stack_;
  std::vector<Thread> waiting_;
  std::vector<std::uint64_t> next_threads_;
  std::uint32_t matched_ = kNoRoute32;
  std::size_t budget_;
  std::size_t peak_ = 0;
};

}  // namespace

EngineResult run_dfa(const Program& program, std::string_view path, Meter& meter) {
  return Dfa(program, path, meter).run();
}

}  // namespace turnout
