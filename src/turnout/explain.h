// Why a lookup found what it found: the routes it met on the way, in the
// order it met them, and what passed each one over. The search itself tells
// (a trace of the backtracking engine, engines.h), so the explanation cannot
// disagree with the lookup.
#ifndef TURNOUT_EXPLAIN_H
#define TURNOUT_EXPLAIN_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "turnout/interrupt.h"
#include "turnout/lib.h"

namespace turnout {

struct Considered {
  enum Why : unsigned char {
    kMatched,          // the lookup's result
    kPathGoesOn,       // the route ends where the path goes on
    kPathEnds,         // the path ends where the route needs more
    kTextDiffers,      // the route's text `text` is not in the path at `at`
    kTextNotFound,     // `text` is nowhere within reach of the value before it
    kValueHoldsSlash,  // the value of `text` would have to hold the "/" at `at`
    kContinued,        // its repeat `text` goes on in other routes: it never ends a path itself
  };
  enum Text : unsigned char { kNoText, kKey, kName };
  std::size_t route;
  Why why;
  std::size_t at;  // an offset in the path
  // A literal text of the route's pattern, or a parameter's name as the
  // pattern writes it (":id", "*1").
  Text text_kind;
  std::string text;
};

struct Explanation {
  // One per route met, in the order first met, each with the last reason
  // it was passed over; the route found, if any, comes last.
  std::vector<Considered> routes;
  bool matched = false;
  // False when routes were left out, past kMaxRoutes, or past
  // kRoutesPerStep at one step (a text that many routes share).
  bool complete = true;

  static constexpr std::size_t kMaxRoutes = 10000;
  static constexpr std::size_t kRoutesPerStep = 16;
};

// Throws std::length_error for a lookup too long to trace in memory that
// does not grow with the table times the path.
Explanation explain_lookup(const Turnout& table, std::string_view path, const InterruptCheck& interrupt = {});

}  // namespace turnout

#endif
