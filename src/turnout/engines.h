// The engines that run a lookup's program (program.h), for lookup.cpp, which
// picks among them, and for tests, which compare them.
#ifndef TURNOUT_ENGINES_H
#define TURNOUT_ENGINES_H

#include <cstddef>
#include <string_view>

#include "turnout/interrupt.h"
#include "turnout/lookup.h"
#include "turnout/program.h"

namespace turnout {

// Counts an engine's work, lets the host interrupt about every
// kInterruptEvery units, and tells when a budget is spent.
class Meter {
 public:
  Meter(const InterruptCheck& interrupt, std::size_t budget = static_cast<std::size_t>(-1))
      : interrupt_(interrupt), budget_(budget) {
    set_limit();
  }

  void charge(std::size_t units) { work_ += units; }
  // False once the budget is spent; otherwise lets the host interrupt when
  // it is time (which may throw) and returns true.
  bool go_on() {
    if (work_ <= limit_) return true;
    if (work_ > budget_) return false;
    if (work_ >= next_interrupt_) {
      next_interrupt_ = work_ + kInterruptEvery;
      interrupt_();
    }
    set_limit();
    return true;
  }
  // A budget for what follows, counted from the work done so far.
  void set_budget(std::size_t units) {
    budget_ = units == static_cast<std::size_t>(-1) ? units : work_ + units;
    set_limit();
  }
  std::size_t work() const { return work_; }

 private:
  void set_limit() { limit_ = next_interrupt_ < budget_ ? next_interrupt_ : budget_; }

  const InterruptCheck& interrupt_;
  std::size_t budget_;
  std::size_t work_ = 0;
  std::size_t limit_ = 0;
  std::size_t next_interrupt_ = kInterruptEvery;
};

struct EngineResult {
  enum Kind { kFound, kNotFound, kGaveUp } kind = kNotFound;
  std::size_t route = kNoRoute;
  // The most memory the engine held at once, in bytes.
  std::size_t memory = 0;
};

// What the backtracking search does, as it does it: for a trace of a
// lookup, which shows why each route it met was passed over.
class SearchTrace {
 public:
  virtual ~SearchTrace() = default;
  // `state` entered with the rest of the path at `pos`.
  virtual void entered(const State& state, std::size_t pos) = 0;
  // A key state's key is not at `pos`.
  virtual void key_failed(const State& state, std::size_t pos) = 0;
  // An alternative not taken: its guard fails at `pos`.
  virtual void alt_passed(const State& state, const Alt& alt, std::size_t pos) = 0;
  // A value entered at or before `pos` can go on no further: a "/" or the
  // end of the path is in its way.
  virtual void value_stopped(const State& state, std::size_t pos) = 0;
};

// Depth-first search over the program. With `remember`, each (state, offset)
// is entered at most once, which a bitmap of state_count() * (n + 1) bits
// keeps; without, it gives up when `meter` says its budget is spent. A
// `trace` hears of its steps; without one, they cost nothing.
EngineResult backtrack(const Program& program, std::string_view path, bool remember, Captures& captures, Meter& meter,
                       SearchTrace* trace = nullptr);

// Simulation of the program with threads in priority order (Pike): the
// backtracking's result, in memory that depends on the program alone.
EngineResult simulate(const Program& program, std::string_view path, Captures& captures, Meter& meter);

// The route only, in one step per byte once its states are made.
EngineResult run_dfa(const Program& program, std::string_view path, Meter& meter);

// Whether the bitmap of backtrack(remember) is small enough for this path.
bool bitmap_fits(const Program& program, std::size_t path_size);

}  // namespace turnout

#endif
