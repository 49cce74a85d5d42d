#include "turnout/analysis.h"

#include <cstdint>
#include <deque>
#include <unordered_set>
#include <utility>

#include "turnout/dfa.h"
#include "turnout/pattern_text.h"

namespace turnout {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// One byte of each class of bytes that the program tells apart, the most
// readable one: a small letter, a capital or digit, other printable ASCII,
// then any byte but NUL. A class of NUL alone is left out.
std::vector<unsigned char> class_bytes(const Program& program) {
  std::vector<int> chosen(program.class_count(), -1);
  const auto rank = [](int b) {
    if (b >= 'a' && b <= 'z') return 0;
    if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) return 1;
    if (b > 0x20 && b < 0x7F) return 2;
    return 3;
  };
  for (int b = 1; b < 256; ++b) {
    int& c = chosen[program.byte_class(static_cast<unsigned char>(b))];
    if (c < 0 || rank(b) < rank(c)) c = b;
  }
  std::vector<unsigned char> bytes;
  for (int b : chosen) {
    if (b > 0) bytes.push_back(static_cast<unsigned char>(b));
  }
  return bytes;
}

// Paths met in a breadth-first walk, each kept as its last byte and the
// path before it.
class Trail {
 public:
  std::uint32_t add(std::uint32_t before, unsigned char byte) {
    steps_.push_back(Step{before, byte});
    return static_cast<std::uint32_t>(steps_.size() - 1);
  }
  std::string path(std::uint32_t at) const {
    std::string out;
    for (; at != kNone; at = steps_[at].before) out.push_back(static_cast<char>(steps_[at].byte));
    // The walk's first entry stands for the empty path.
    out.pop_back();
    return std::string(out.rbegin(), out.rend());
  }
  std::size_t memory() const { return steps_.capacity() * sizeof(Step); }

 private:
  struct Step {
    std::uint32_t before;
    unsigned char byte;
  };
  std::vector<Step> steps_;
};

// The table of a route's pattern alone: its tokens written back as text,
// which parses as those tokens again.
Turnout alone(const Turnout& table, std::size_t route) {
  Turnout one;
  one.insert(pattern_text(table.tokens(route)), "");
  return one;
}

class Analyser {
 public:
  Analyser(const Turnout& table, const AnalysisLimits& limits, const InterruptCheck& interrupt)
      : table_(table),
        limits_(limits),
        meter_(interrupt),
        states_(table.program(interrupt)),
        bytes_(class_bytes(table.program())) {}

  TableAnalysis run() {
    TableAnalysis out;
    out.routes.resize(table_.id());
    reach(out);
    for (std::size_t r = 0; r < out.routes.size(); ++r) {
      if (out.routes[r].kind == RouteReach::kUnreachable) go_instead(r, out.routes[r]);
    }
    return out;
  }

 private:
  // Every state the lookup can be in, breadth first, noting the routes that
  // states name at the end of the path.
  void reach(TableAnalysis& out) {
    std::size_t left = out.routes.size();
    Trail trail;
    std::deque<std::pair<std::uint32_t, std::uint32_t>> queue;  // state, its place in the trail
    std::vector<bool> seen;
    const std::uint32_t start = states_.start(meter_);
    seen.resize(start + 1);
    seen[start] = true;
    queue.emplace_back(start, trail.add(kNone, 0));
    while (!queue.empty() && left > 0) {
      meter_.go_on();
      const auto [state, at] = queue.front();
      queue.pop_front();
      const std::size_t route = number_of(states_.route_at_end(state, meter_));
      if (route != kNoRoute && out.routes[route].kind != RouteReach::kReachable) {
        out.routes[route].kind = RouteReach::kReachable;
        out.routes[route].example = trail.path(at);
        --left;
      }
      for (unsigned char byte : bytes_) {
        const std::uint32_t next = states_.next(state, byte, meter_);
        if (next >= seen.size()) seen.resize(next + 1);
        if (seen[next] || states_.dead(next)) continue;
        seen[next] = true;
        if (states_.state_count() > limits_.max_states || over_memory(trail, queue.size())) {
          out.complete = false;
          break;
        }
        queue.emplace_back(next, trail.add(at, byte));
      }
      if (!out.complete) break;
    }
    out.states = states_.state_count();
    for (RouteReach& route : out.routes) {
      if (route.kind == RouteReach::kUndecided && out.complete) route.kind = RouteReach::kUnreachable;
    }
  }

  // Where the paths that route `r`'s pattern matches on its own go: the walk
  // runs over pairs of the table's states and those of the pattern alone,
  // and stops where the pattern can match no more.
  void go_instead(std::size_t r, RouteReach& reach) {
    const Turnout one = alone(table_, r);
    DfaCache own(one.program());
    std::unordered_set<std::uint64_t> seen;
    Trail trail;
    std::deque<std::pair<std::uint64_t, std::uint32_t>> queue;
    const auto key = [](std::uint32_t a, std::uint32_t b) { return std::uint64_t{a} << 32 | b; };
    const std::uint64_t first = key(states_.start(meter_), own.start(meter_));
    seen.insert(first);
    queue.emplace_back(first, trail.add(kNone, 0));
    std::vector<bool> taken(table_.id() + 1, false);
    while (!queue.empty()) {
      meter_.go_on();
      const auto [pair, at] = queue.front();
      queue.pop_front();
      const std::uint32_t mine = static_cast<std::uint32_t>(pair >> 32);
      const std::uint32_t its = static_cast<std::uint32_t>(pair);
      if (own.route_at_end(its, meter_) != kNoRoute) {
        const std::size_t route = number_of(states_.route_at_end(mine, meter_));
        const std::size_t slot = route == kNoRoute ? table_.id() : route;
        if (!taken[slot]) {
          taken[slot] = true;
          reach.takers.push_back(Taker{route, trail.path(at)});
        }
      }
      for (unsigned char byte : bytes_) {
        const std::uint32_t theirs = own.next(its, byte, meter_);
        if (own.dead(theirs)) continue;
        const std::uint64_t next = key(states_.next(mine, byte, meter_), theirs);
        if (!seen.insert(next).second) continue;
        if (seen.size() > limits_.max_states || over_memory(trail, queue.size(), &own, seen.size())) {
          reach.takers_complete = false;
          return;
        }
        queue.emplace_back(next, trail.add(at, byte));
      }
    }
  }

  // The number of the route kept at `place` (a state's route), or kNoRoute.
  std::size_t number_of(std::size_t place) const { return place == kNoRoute ? kNoRoute : table_.number_at(place); }

  // Whether the walk holds more than its limit: the states made, the paths
  // met, the queue, and for pairs, the second table's states and the pairs.
  bool over_memory(const Trail& trail, std::size_t queued, const DfaCache* own = nullptr, std::size_t pairs = 0) const {
    std::size_t bytes = states_.memory() + trail.memory() + queued * 16;
    if (own != nullptr) bytes += own->memory() + pairs * 32;
    return bytes > limits_.max_bytes;
  }

  const Turnout& table_;
  const AnalysisLimits& limits_;
  Meter meter_;
  // Its successors are kept: the walks over pairs ask for those of a state
  // once for every pair it is in.
  DfaCache states_;
  std::vector<unsigned char> bytes_;
};

}  // namespace

TableAnalysis analyse_table(const Turnout& table, const AnalysisLimits& limits, const InterruptCheck& interrupt) {
  return Analyser(table, limits, interrupt).run();
}

std::size_t analysed_route(const Turnout& table, std::string_view path) {
  Meter meter{InterruptCheck{}};
  DfaCache states(table.program(), false);
  std::uint32_t state = states.start(meter);
  for (char c : path) state = states.next(state, static_cast<unsigned char>(c), meter);
  const std::size_t place = states.route_at_end(state, meter);
  return place == kNoRoute ? kNoRoute : table.number_at(place);
}

}  // namespace turnout
