// The DFA's states, kept with the program for the lookups that follow
// (dfa.cpp says how they are made).
#ifndef TURNOUT_DFA_H
#define TURNOUT_DFA_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "turnout/closure.h"
#include "turnout/engines.h"
#include "turnout/program.h"

namespace turnout {

struct DfaThread {
  std::uint32_t state;
  std::uint32_t sub;
};

class DfaCache {
 public:
  // `keep_transitions`: remember each state's successors, as a lookup wants;
  // an exploration that makes each successor once does without them.
  explicit DfaCache(const Program& program, bool keep_transitions = true);
  DfaCache(const DfaCache&) = delete;
  DfaCache& operator=(const DfaCache&) = delete;

  // The route `path` reaches, without values.
  EngineResult run(std::string_view path, Meter& meter);
  std::size_t memory() const;

  // The states one at a time, for an exploration of all of them. A state is
  // an index, valid until the cache restarts, which these never do.
  std::uint32_t start(Meter& meter);
  std::uint32_t next(std::uint32_t state, unsigned char byte, Meter& meter);
  // The route a path that ends in `state` reaches, or kNoRoute.
  std::size_t route_at_end(std::uint32_t state, Meter& meter);
  // No path through `state` reaches a route.
  bool dead(std::uint32_t state) const { return states_[state].count == 0 && states_[state].pending == kNoState; }
  std::size_t state_count() const { return states_.size(); }
  // Whether the states take more than their budget.
  bool full() const { return used() > budget_; }

 private:
  class Expansion;
  friend EngineResult run_dfa(const Program& program, std::string_view path, Meter& meter);

  // The most the states may take: a megabyte, and more with a larger program.
  static constexpr std::size_t kFixedBytes = std::size_t{1} << 20;
  static constexpr std::size_t kBytesPerProgram = 64;

  struct DState {
    std::size_t first;  // in pool_
    std::uint32_t count;
    std::uint32_t pending;  // a certain match below every thread, or none
    std::uint64_t hash;
  };

  std::uint32_t expand(std::uint32_t state, int next, Meter& meter);
  std::uint32_t successor(std::uint32_t state, unsigned char byte, Meter& meter);
  // The index of the state of `threads` and `pending`, made if new.
  std::uint32_t intern(const std::vector<std::uint64_t>& threads, std::uint32_t pending, Meter& meter);
  void grow_slots();
  // A stamp no entry of seen_ holds yet.
  std::uint32_t next_stamp();
  std::uint32_t restart(std::uint32_t state, Meter& meter);
  // What the states take now; the vectors keep their room when it restarts.
  std::size_t used() const;

  const Program& program_;
  std::size_t classes_;
  bool keep_transitions_;
  std::size_t budget_;
  std::vector<DState> states_;
  std::vector<std::uint64_t> pool_;
  std::vector<std::int32_t> transitions_;  // states_.size() * classes_, when kept
  std::vector<std::uint32_t> slots_;       // open addressing: a state's index plus one, or 0
  std::uint32_t start_ = kNoState;
  // Scratch of one expansion: by dense id, the stamp of the expansion that
  // entered it; the closure's stack; the threads that wait for a byte.
  std::vector<std::uint32_t> seen_;
  std::uint32_t stamp_ = 0;
  ClosureStack<DfaThread> stack_;
  std::vector<DfaThread> waiting_;
  std::vector<std::uint64_t> next_threads_;
  bool busy_ = false;
};

}  // namespace turnout

#endif
