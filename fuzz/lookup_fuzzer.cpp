// Differential lookup: on small tables and short paths, every engine of the
// lookup must agree with the plain recursive lookup; on long paths, with each
// other; and no lookup, on any path, may count more work or hold more memory
// than its bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "fuzz_input.h"
#include "lookup_harness.h"
#include "turnout/analysis.h"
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
    for (const harness::Way& way : harness::ways(table, path.size())) {
      turnout::FindReport report;
      FUZZ_CHECK(harness::agrees(harness::engine(table, path, way, &report), expected, way));
      FUZZ_CHECK(report.work <= harness::work_bound(table, path.size()));
      FUZZ_CHECK(report.memory <= harness::memory_bound(table, path.size()));
    }
    const std::optional<turnout::RouteMatch> match = table.find(path);
    FUZZ_CHECK(match.has_value() == expected.route.has_value());
    if (match) FUZZ_CHECK(match->id == *expected.route);
    // The analysis's states give the path the lookup's route.
    FUZZ_CHECK(turnout::analysed_route(table, path) == (match ? match->id : turnout::kNoRoute));

    // The same path repeated to a few KiB: too long for the plain lookup, but
    // the bound must hold.
    const std::string long_path = repeated(path, 4096);
    turnout::FindReport report;
    table.find(long_path, {}, &report);
    FUZZ_CHECK(report.work <= harness::work_bound(table, long_path.size()));
    FUZZ_CHECK(report.memory <= harness::memory_bound(table, long_path.size()));
    // Every engine that gives values agrees with the others on it, on a
    // path long enough that each one is far from the plain search's budget.
    const std::string middle_path = long_path.substr(0, 1024);
    const bool middle_matches = table.find(middle_path).has_value();
    std::optional<harness::Outcome> first;
    for (const harness::Way& way : harness::ways(table, middle_path.size(), false)) {
      const harness::Outcome got = harness::engine(table, middle_path, way, &report);
      FUZZ_CHECK(report.work <= harness::work_bound(table, middle_path.size()));
      FUZZ_CHECK(report.memory <= harness::memory_bound(table, middle_path.size()));
      FUZZ_CHECK(got.route.has_value() == middle_matches);
      if (way.engine == turnout::Engine::kDfa) continue;
      if (!first) first = got;
      FUZZ_CHECK(got == *first);
    }
  }
  // Every route the analysis calls reachable is reached by its example, and
  // the paths of an unreachable route go where it says.
  const turnout::TableAnalysis analysis = turnout::analyse_table(table, turnout::AnalysisLimits{1u << 14});
  for (std::size_t r = 0; r < analysis.routes.size(); ++r) {
    const turnout::RouteReach& reach = analysis.routes[r];
    if (reach.kind == turnout::RouteReach::kReachable) {
      const std::optional<turnout::RouteMatch> found = table.find(reach.example);
      FUZZ_CHECK(found.has_value() && found->id == r);
    }
    for (const turnout::Taker& taker : reach.takers) {
      const std::optional<turnout::RouteMatch> found = table.find(taker.example);
      FUZZ_CHECK((found ? found->id : turnout::kNoRoute) == taker.route);
    }
  }
  return 0;
}
