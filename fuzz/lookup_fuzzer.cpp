// Differential lookup: on small tables and short paths, the engine's search
// must agree with the plain recursive lookup, whether its memory of failures
// is on from the first step, switched on part way, or never used.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_input.h"
#include "reference_lookup.h"
#include "turnout/lib.h"

namespace {

// The plain lookup tries every split of the path between a chain's
// parameters, so its work grows like the path length to the power of their
// number. Patterns are admitted while that estimate stays small.
constexpr std::size_t kMaxPathBytes = 24;
constexpr std::size_t kWorkBudget = 400000;

std::size_t work_estimate(const turnout::PatternTokens& tokens) {
  std::size_t work = 1;
  for (const auto& token : tokens) {
    if (std::holds_alternative<turnout::Parameter>(token)) {
      work *= kMaxPathBytes + 1;
      if (work > kWorkBudget) return kWorkBudget + 1;
    }
  }
  return work;
}

// Captured values are compared, not their offsets: an empty value may be
// placed at either end of a skipped stretch.
struct Outcome {
  std::optional<std::size_t> route;
  std::vector<std::string_view> values;  // deepest parameter first

  bool operator==(const Outcome& other) const { return route == other.route && values == other.values; }
};

template <typename Captures>
std::vector<std::string_view> values_of(std::string_view path, const Captures& captures) {
  std::vector<std::string_view> values;
  for (const turnout::Capture& c : captures) {
    FUZZ_CHECK(c.start <= c.end && c.end <= path.size());
    values.push_back(path.substr(c.start, c.end - c.start));
  }
  return values;
}

Outcome engine(const turnout::Turnout& table, std::string_view path, std::size_t memo_after_steps) {
  turnout::Captures captures;
  Outcome out{turnout::find(table.node(), path, captures, turnout::FindOptions{memo_after_steps}), {}};
  out.values = values_of(path, captures);
  return out;
}

Outcome plain(const turnout::Turnout& table, std::string_view path) {
  reference::Lookup lookup(path);
  Outcome out{lookup.run(table.node()), {}};
  if (out.route) out.values = values_of(path, lookup.captures());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Routing input = fuzz::split_routing(data, size, 16);
  turnout::Turnout table;
  std::size_t work = 0;
  std::vector<std::string> paths;
  for (const fuzz::Route& route : input.routes) {
    const std::size_t estimate = work_estimate(turnout::parse_pattern(route.pattern));
    if (work + estimate > kWorkBudget) continue;
    work += estimate;
    table.insert(route.pattern, route.id);
    paths.push_back(route.pattern.substr(0, kMaxPathBytes));
  }
  for (const std::string& path : input.paths) paths.push_back(path.substr(0, kMaxPathBytes));

  const std::size_t memo_settings[] = {0, 1, 5, turnout::kMemoAfterSteps, static_cast<std::size_t>(-1)};
  for (const std::string& path : paths) {
    const Outcome expected = plain(table, path);
    for (std::size_t memo_after_steps : memo_settings) FUZZ_CHECK(engine(table, path, memo_after_steps) == expected);
    const std::optional<turnout::RouteMatch> match = table.find(path);
    FUZZ_CHECK(match.has_value() == expected.route.has_value());
    if (match) FUZZ_CHECK(match->id == *expected.route);
  }
  return 0;
}
