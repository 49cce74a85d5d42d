// Route lookup: the engines that run the program (engines.h), and which of
// them answers a given lookup (lookup.h says why).
#include "turnout/lookup.h"

#include <algorithm>

#include "turnout/engines.h"

namespace turnout {

// Runs the engine the options name, or under kAuto a chain of them, and turns the last result into
// a route number or nothing. The chain stops at the first plain backtracking answer; only a
// give-up brings in the DFA, and then an engine that fills captures. One meter is shared by the
// engines, and the report is built locally and copied out at the end, so an interrupt that throws
// out of here leaves the caller's report untouched.
std::optional<std::size_t> find(const Program& program, std::string_view path, Captures& captures,
                                const FindOptions& options, FindReport* report) {
  // The DFA is not handed captures, so under kDfa this clear is what leaves them empty on success.
  captures.clear();
  Meter meter(options.interrupt);
  FindReport done;
  EngineResult result;
  const auto note = [&](Engine engine, const EngineResult& r) {
    done.engine = engine;
    // Engines run one after another, so the peak counts, not the sum: 100 bytes, then 40, reports
    // 100.
    done.memory = std::max(done.memory, r.memory);
  };
  switch (options.engine) {
    case Engine::kBacktrack:
      meter.set_budget(options.plain_budget);
      result = backtrack(program, path, false, captures, meter);
      note(Engine::kBacktrack, result);
      break;
    case Engine::kRemember:
      result = backtrack(program, path, true, captures, meter);
      note(Engine::kRemember, result);
      break;
    case Engine::kSimulate:
      result = simulate(program, path, captures, meter);
      note(Engine::kSimulate, result);
      break;
    case Engine::kDfa:
      result = run_dfa(program, path, meter);
      note(Engine::kDfa, result);
      break;
    case Engine::kAuto:
      meter.set_budget(options.plain_budget);
      result = backtrack(program, path, false, captures, meter);
      note(Engine::kBacktrack, result);
      if (result.kind != EngineResult::kGaveUp) break;
      // Lifts the plain budget, which would otherwise still bind the engines below.
      meter.set_budget(static_cast<std::size_t>(-1));
      result = run_dfa(program, path, meter);
      note(Engine::kDfa, result);
      if (result.kind == EngineResult::kNotFound) break;
      // A route: its values come from an engine that gives them.
      if (bitmap_fits(program, path.size())) {
        result = backtrack(program, path, true, captures, meter);
        note(Engine::kRemember, result);
      } else {
        result = simulate(program, path, captures, meter);
        note(Engine::kSimulate, result);
      }
      break;
  }
  done.work = meter.work();
  done.gave_up = result.kind == EngineResult::kGaveUp;
  if (report != nullptr) *report = done;
  if (result.kind != EngineResult::kFound) {
    captures.clear();
    return std::nullopt;
  }
  return result.route;
}

}  // namespace turnout
