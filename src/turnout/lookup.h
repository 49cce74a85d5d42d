// Route lookup: which route a path reaches, and where each of its parameters
// lies in the path. The rules are the program's (program.h); this picks the
// engine that runs them.
#ifndef TURNOUT_LOOKUP_H
#define TURNOUT_LOOKUP_H

#include <cstddef>
#include <optional>
#include <string_view>

#include "turnout/interrupt.h"
#include "turnout/small_vector.h"

namespace turnout {

class Program;

// A half-open byte range of the looked-up path.
struct Capture {
  std::size_t start;
  std::size_t end;
};

// One per parameter of the matched route, in pattern order.
using Captures = SmallVector<Capture, 8>;

// Every engine counts its work in units: a state entered, an alternative
// looked at, a byte of a key compared or of the path scanned, a thread or a
// DFA state made. With S the tree's size (its nodes plus the bytes of its
// keys), n the path's length, P the program's size (its dense ids plus its
// alternatives, at most 16 (S + 1): each node brings a few states and
// alternatives of its own and a few at its parent) and D the most parameters
// on one chain, no lookup counts more than
//
//   kWorkBound * (S + 1) * (n + 1)
//
// units, and none holds more than
//
//   kMemoryPerByte * (n + 1) + kMemoryPerProgram * (P + 1) * (D + 1) + kMemoryFixed
//
// bytes at once, the program aside (its DFA's states included). A lookup first backtracks without
// memory, which suits every ordinary lookup, within a budget of
// kPlainWorkFactor * (nodes + n + 1) units. Past it, the DFA finds the route
// or that there is none, and then, for the values, the backtracking engine
// remembers what it tried where its bitmap fits, and the simulation runs
// where it does not. Per path byte and program unit, that is:
// - plain backtracking: within its budget, and one step past it;
// - remembering: each (state, offset) entered once, each looking at its
//   alternatives and key once, each offset of a value's scan passed once:
//   2 units; its bitmap of a bit per state and offset is taken only while it
//   stays within kBitmapBitsPerByte bits per path byte or kBitmapFixedBits
//   in all;
// - the DFA: one unit per byte, and a state made at most per byte, each
//   costing its closure, its threads and its classes: 4 units; its states
//   are kept with the program, within a megabyte and 64 bytes per unit of
//   the program;
// - the simulation: its closure and its steps at each offset: 4 units.
// Together, with P <= 16 (S + 1), at most 2 + 64 + 64 units per (S + 1) and
// path byte. The memory: the bitmap, or the DFA's states (twice their
// budget, as vectors grow by doubling), or the simulation's threads and the
// cells of their values, which at most all (id, parameter) pairs hold at once.
constexpr std::size_t kPlainWorkFactor = 2;
constexpr std::size_t kWorkBound = 160;
constexpr std::size_t kMemoryPerByte = 16;
constexpr std::size_t kMemoryPerProgram = 128;
constexpr std::size_t kMemoryFixed = std::size_t{3} << 20;
constexpr std::size_t kBitmapBitsPerByte = 64;
constexpr std::size_t kBitmapFixedBits = std::size_t{1} << 21;

constexpr std::size_t plain_work_budget(std::size_t node_count, std::size_t path_size) {
  return kPlainWorkFactor * (node_count + path_size + 1);
}

// The engines, for tests and benchmarks that pick one.
enum class Engine : unsigned char {
  kAuto,       // as described above
  kBacktrack,  // without memory, within the budget
  kRemember,   // backtracking that enters each (state, offset) once
  kSimulate,   // threads in priority order
  kDfa,        // the route alone, no values
};

struct FindOptions {
  Engine engine = Engine::kAuto;
  // kAuto and kBacktrack: units to spend without memory; kAuto then goes on
  // with the others, kBacktrack gives up (FindReport::gave_up).
  std::size_t plain_budget = static_cast<std::size_t>(-1);
  // Called about every kInterruptEvery units of work; may throw.
  InterruptCheck interrupt;
};

// What a lookup did, for tests and benchmarks.
struct FindReport {
  std::size_t work = 0;
  // The most memory the lookup held at once, in bytes, the program aside.
  std::size_t memory = 0;
  // The engine whose answer stands.
  Engine engine = Engine::kBacktrack;
  bool gave_up = false;
};

// Looks `path` up with `program`. On success returns the route number and
// leaves one capture per parameter of the route in `captures`, in pattern
// order; otherwise returns nothing and leaves it empty. Engine::kDfa leaves
// it empty either way.
std::optional<std::size_t> find(const Program& program, std::string_view path, Captures& captures,
                                const FindOptions& options = FindOptions(), FindReport* report = nullptr);

}  // namespace turnout

#endif
