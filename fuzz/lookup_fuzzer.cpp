// Differential lookup: on small tables and short paths, the engine's search
// must agree with the plain recursive lookup, whether its memory of failures
// is on from the first step, switched on part way, or never used; and no
// lookup, on any path, may count more work than its bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "fuzz_input.h"
#include "lookup_harness.h"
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

// A path made long by repeating the input's own short path, for the bound.
std::string repeated(const std::string& unit, std::size_t length) {
  std::string path;
  if (unit.empty()) return path;
  while (path.size() < length) path += unit;
  return path;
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

  for (const std::string& path : paths) {
    const harness::Outcome expected = harness::reference(table, path);
    for (std::size_t budget : harness::plain_budgets(table, path.size())) {
      turnout::FindReport report;
      FUZZ_CHECK(harness::engine(table, path, budget, &report) == expected);
      FUZZ_CHECK(report.work <= harness::work_bound(table, path.size()));
    }
    const std::optional<turnout::RouteMatch> match = table.find(path);
    FUZZ_CHECK(match.has_value() == expected.route.has_value());
    if (match) FUZZ_CHECK(match->id == *expected.route);

    // The same path repeated to a few KiB: too long for the plain lookup, but
    // the bound must hold.
    const std::string long_path = repeated(path, 4096);
    turnout::FindReport report;
    table.find(long_path, {}, &report);
    FUZZ_CHECK(report.work <= harness::work_bound(table, long_path.size()));
  }
  return 0;
}
