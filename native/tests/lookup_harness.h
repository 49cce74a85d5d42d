// The engine's lookup beside the plain reference lookup, and the measure of a
// table that the lookup's work bound is stated in. Plain C++, shared by the
// native tests and the lookup fuzzer.
#ifndef TURNOUT_TESTS_LOOKUP_HARNESS_H
#define TURNOUT_TESTS_LOOKUP_HARNESS_H

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "reference_lookup.h"
#include "turnout/lib.h"
#include "turnout/lookup.h"
#include "turnout/program.h"

namespace harness {

// A lookup's route and its captured values, in pattern order. Values are
// compared rather than offsets: an empty value may sit at either end of a
// skipped stretch.
struct Outcome {
  std::optional<std::size_t> route;
  std::vector<std::string> values;

  bool operator==(const Outcome& other) const { return route == other.route && values == other.values; }
  bool operator!=(const Outcome& other) const { return !(*this == other); }
};

template <typename Captures>
std::vector<std::string> values_of(std::string_view path, const Captures& captures) {
  std::vector<std::string> values;
  for (const turnout::Capture& c : captures) {
    // A range outside the path can match no reference value.
    if (c.start > c.end || c.end > path.size()) {
      values.emplace_back("\xff<capture out of range>");
    } else {
      values.emplace_back(path.substr(c.start, c.end - c.start));
    }
  }
  return values;
}

// One way to run a lookup's program: an engine, and for the automatic choice
// how much the plain search may spend before the others take over.
struct Way {
  turnout::Engine engine;
  std::size_t plain_budget;
};

inline const char* engine_name(turnout::Engine engine) {
  switch (engine) {
    case turnout::Engine::kAuto: return "auto";
    case turnout::Engine::kBacktrack: return "backtrack";
    case turnout::Engine::kRemember: return "remember";
    case turnout::Engine::kSimulate: return "simulate";
    case turnout::Engine::kDfa: return "dfa";
  }
  return "?";
}

// Every engine on its own, and the automatic choice with the others taking
// over from the first step, after a few steps, and at the table's own budget.
// The plain search on its own is left out for paths long enough to make it
// exponential.
inline std::vector<Way> ways(const turnout::Turnout& table, std::size_t path_size, bool plain = true) {
  std::vector<Way> out = {{turnout::Engine::kRemember, 0},
                          {turnout::Engine::kSimulate, 0},
                          {turnout::Engine::kDfa, 0},
                          {turnout::Engine::kAuto, 0},
                          {turnout::Engine::kAuto, 7},
                          {turnout::Engine::kAuto, turnout::plain_work_budget(table.node_count(), path_size)}};
  if (plain) out.push_back({turnout::Engine::kBacktrack, static_cast<std::size_t>(-1)});
  return out;
}

inline Outcome engine(const turnout::Turnout& table, std::string_view path, Way way,
                      turnout::FindReport* report = nullptr) {
  turnout::Captures captures;
  Outcome out;
  out.route =
      turnout::find(table.program(), path, captures, turnout::FindOptions{way.engine, way.plain_budget, {}}, report);
  out.values = values_of(path, captures);
  return out;
}

// Whether an engine's outcome is the expected one: the DFA gives the route alone.
inline bool agrees(const Outcome& got, const Outcome& expected, Way way) {
  if (way.engine == turnout::Engine::kDfa) return got.route == expected.route;
  return got == expected;
}

inline Outcome reference(const turnout::Turnout& table, std::string_view path, bool remember_failures = false) {
  reference::Lookup lookup(path, remember_failures);
  Outcome out;
  out.route = lookup.run(table.node());
  if (out.route) {
    // The plain lookup appends each value on its way back out: deepest first.
    out.values = values_of(path, lookup.captures());
    std::reverse(out.values.begin(), out.values.end());
  }
  return out;
}

// A path shaped like `pattern`, so that a good share of lookups match: its
// texts, and for each parameter up to three bytes of what `random_path` makes.
template <typename Rng, typename RandomPath>
std::string path_like(const std::string& pattern, Rng& rng, RandomPath random_path) {
  std::string path;
  for (const turnout::PatternToken& token : turnout::parse_pattern(pattern)) {
    if (const auto* text = std::get_if<turnout::String>(&token)) {
      path += text->bytes;
    } else {
      path += random_path(rng).substr(0, rng() % 4);
    }
  }
  return path;
}

// S in the work bound: nodes plus key bytes.
inline std::size_t tree_size(const turnout::Turnout& table) {
  std::size_t size = 0;
  std::vector<const turnout::Node*> stack{&table.node()};
  while (!stack.empty()) {
    const turnout::Node* node = stack.back();
    stack.pop_back();
    size += 1 + node->key_size();
    for (const turnout::Node& child : node->literals) stack.push_back(&child);
    for (const turnout::Node& child : node->parameters()) stack.push_back(&child);
  }
  return size;
}

inline std::size_t work_bound(const turnout::Turnout& table, std::size_t path_size) {
  return turnout::kWorkBound * (tree_size(table) + 1) * (path_size + 1);
}

// The most memory one lookup may hold: a few bytes per path byte, and a
// term in the program's size alone.
inline std::size_t memory_bound(const turnout::Turnout& table, std::size_t path_size) {
  const turnout::Program& program = table.program();
  return turnout::kMemoryPerByte * (path_size + 1) +
         turnout::kMemoryPerProgram * (program.id_count() + program.alt_count() + 1) * (program.depth() + 1) +
         turnout::kMemoryFixed;
}

}  // namespace harness

#endif
