// What a route table means, decided exactly: which routes some path reaches,
// with a shortest such path, and where the paths of the others go instead.
//
// The lookup's result for a path is the route that the DFA's state at the
// path's end names (dfa.cpp); those states are the lookup's own, made by the
// same program. So the routes some path reaches are exactly those named by a
// state that some path leads to. A breadth-first walk over the states, one
// successor per class of bytes that the program does not tell apart, visits
// every such state, and the first path that leads to a state naming a route
// is a shortest one for it. For a route that no path reaches, the walk runs
// over pairs of states: the table's, and those of a table that holds the
// route's pattern alone; wherever the second matches, the first says where
// the lookup goes instead.
//
// Paths hold no NUL byte (an R string cannot); the walk takes none.
#ifndef TURNOUT_ANALYSIS_H
#define TURNOUT_ANALYSIS_H

#include <cstddef>
#include <string>
#include <vector>

#include "turnout/interrupt.h"
#include "turnout/lib.h"

namespace turnout {

struct AnalysisLimits {
  // DFA states, or pairs of them, that one walk may visit, and the memory
  // it may hold.
  std::size_t max_states = std::size_t{1} << 20;
  std::size_t max_bytes = std::size_t{128} << 20;
};

// Where some of the paths that a route's pattern matches on its own go.
struct Taker {
  std::size_t route;  // kNoRoute: those paths find nothing
  std::string example;
};

struct RouteReach {
  enum Kind { kReachable, kUnreachable, kUndecided };
  Kind kind = kUndecided;
  // kReachable: a shortest path that the lookup sends to the route.
  std::string example;
  // kUnreachable: where the paths that its pattern matches on its own go,
  // in the order first met; empty when its pattern matches no path at all.
  std::vector<Taker> takers;
  // kUnreachable: false when the walk over pairs was cut short, so that
  // takers may be missing.
  bool takers_complete = true;
};

struct TableAnalysis {
  std::vector<RouteReach> routes;
  // DFA states visited by the first walk.
  std::size_t states = 0;
  // Whether every route was decided.
  bool complete = true;
};

// Calls `interrupt` now and then; if it throws, nothing is left behind.
TableAnalysis analyse_table(const Turnout& table, const AnalysisLimits& limits = {},
                            const InterruptCheck& interrupt = {});

// The route the analysis's states give `path`, read off them byte by byte:
// for tests, which compare it with the lookup's.
std::size_t analysed_route(const Turnout& table, std::string_view path);

}  // namespace turnout

#endif
