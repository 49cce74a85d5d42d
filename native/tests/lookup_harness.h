// The engine's lookup beside the plain reference lookup, and the measure of a
// table that the lookup's work bound is stated in. Plain C++, shared by the
// native tests and the lookup fuzzer.
#ifndef TURNOUT_TESTS_LOOKUP_HARNESS_H
#define TURNOUT_TESTS_LOOKUP_HARNESS_H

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

namespace harness {

// A lookup's route and its captured values, deepest parameter first. Values
// are compared rather than offsets: an empty value may sit at either end of a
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

// The search with memory switched on after `plain_budget` units of work (0:
// from the first step).
inline Outcome engine(const turnout::Turnout& table, std::string_view path, std::size_t plain_budget,
                      turnout::FindReport* report = nullptr) {
  turnout::Captures captures;
  Outcome out;
  out.route = turnout::find(table.node(), path, captures, turnout::FindOptions{plain_budget, {}}, report);
  out.values = values_of(path, captures);
  return out;
}

inline Outcome reference(const turnout::Turnout& table, std::string_view path, bool remember_failures = false) {
  reference::Lookup lookup(path, remember_failures);
  Outcome out;
  out.route = lookup.run(table.node());
  if (out.route) out.values = values_of(path, lookup.captures());
  return out;
}

// Memory on from the first step, after a few steps, at the table's own
// budget, and never.
inline std::vector<std::size_t> plain_budgets(const turnout::Turnout& table, std::size_t path_size) {
  return {0, 7, turnout::plain_work_budget(table.node_count(), path_size), static_cast<std::size_t>(-1)};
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

}  // namespace harness

#endif
