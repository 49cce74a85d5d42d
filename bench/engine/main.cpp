// Engine benchmarks: lookups over the shared route sets, allocations per
// lookup, insertion and memory of large tables, and adversarial tables.
//
//   engine_bench --data=DIR [--generated=DIR] [--quick] [google benchmark flags]
//
// DIR holds <set>.routes and <set>.paths; --generated holds gen100k.*.
// Every benchmark runs in many short repetitions: the fastest is the one that
// other work on the machine disturbed least. --quick runs few of them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "alloc_count.h"
#include "route_data.h"
#include "turnout/lib.h"

namespace {

void insert_all(turnout::Turnout& table, const std::vector<std::string>& routes) {
  for (std::size_t i = 0; i < routes.size(); ++i) table.insert(routes[i], std::to_string(i));
}

// Reads every name and value, as a caller that hands them on would.
std::size_t lookup(const turnout::Turnout& table, const std::string& path) {
  turnout::RouteMatch match;
  if (!table.find(path, match)) return 0;
  std::size_t bytes = 1;
  for (const turnout::Param& param : match.params()) bytes += param.name.size() + param.value.size();
  return bytes;
}

double allocations_per_lookup(const turnout::Turnout& table, const std::vector<std::string>& paths) {
  const alloc_count::Totals before = alloc_count::now();
  std::size_t sink = 0;
  for (const std::string& path : paths) sink += lookup(table, path);
  benchmark::DoNotOptimize(sink);
  return static_cast<double>(alloc_count::now().allocations - before.allocations) / static_cast<double>(paths.size());
}

// Lookups cycle over all paths of the set, so that the branch predictor
// cannot learn one path.
void bench_lookup(benchmark::State& state, const RouteSet& set) {
  turnout::Turnout table;
  insert_all(table, set.routes);
  std::size_t misrouted = 0;
  for (std::size_t i = 0; i < set.paths.size(); ++i) {
    std::optional<turnout::RouteMatch> match = table.find(set.paths[i]);
    if (!match || match->id != i) ++misrouted;
  }
  const std::size_t n = set.paths.size();
  std::size_t next = 0;
  std::size_t sink = 0;
  for (auto _ : state) {
    sink += lookup(table, set.paths[next]);
    if (++next == n) next = 0;
    benchmark::DoNotOptimize(sink);
  }
  state.counters["routes"] = static_cast<double>(table.id());
  state.counters["nodes"] = static_cast<double>(table.node_count());
  state.counters["misrouted"] = static_cast<double>(misrouted);
  state.counters["allocs_per_lookup"] = allocations_per_lookup(table, set.paths);
}

// One route with `count` parameters, to see where lookups start to allocate.
void bench_params(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::string pattern = "/p";
  std::string path = "/p";
  for (std::size_t i = 1; i <= count; ++i) {
    pattern += "/:a" + std::to_string(i);
    path += "/v" + std::to_string(i);
  }
  turnout::Turnout table;
  table.insert(pattern, "0");
  std::optional<turnout::RouteMatch> match = table.find(path);
  if (!match || match->params().size() != count) {
    state.SkipWithError("the path does not match its route");
    return;
  }
  std::size_t sink = 0;
  for (auto _ : state) {
    sink += lookup(table, path);
    benchmark::DoNotOptimize(sink);
  }
  state.counters["params"] = static_cast<double>(count);
  state.counters["allocs_per_lookup"] = allocations_per_lookup(table, {path});
}

// Time to fill an empty table; the teardown is not timed. Memory is what the
// filled table holds on the heap.
void bench_insert(benchmark::State& state, const RouteSet& set) {
  const alloc_count::Totals before = alloc_count::now();
  auto sample = std::make_unique<turnout::Turnout>();
  insert_all(*sample, set.routes);
  const alloc_count::Totals after = alloc_count::now();
  const double routes = static_cast<double>(sample->id());
  state.counters["routes"] = routes;
  state.counters["nodes"] = static_cast<double>(sample->node_count());
  state.counters["bytes_per_route"] = static_cast<double>(after.live_bytes - before.live_bytes) / routes;
  state.counters["allocs_per_route"] = static_cast<double>(after.allocations - before.allocations) / routes;
  state.counters["node_bytes"] = static_cast<double>(sizeof(turnout::Node));
  sample.reset();
  for (auto _ : state) {
    auto table = std::make_unique<turnout::Turnout>();
    const auto start = std::chrono::steady_clock::now();
    insert_all(*table, set.routes);
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}

struct Adversary {
  std::string name;
  std::vector<std::string> routes;
  std::string path;
};

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Every route of `depth` segments, each "a" or ":p", followed by "/end"; the
// path runs down all of them and fails at the very end.
Adversary all_subsets(std::size_t depth) {
  Adversary adversary{"subsets_" + std::to_string(depth), {}, repeat("/a", depth) + "/nomatch"};
  for (std::size_t bits = 0; bits < (std::size_t{1} << depth); ++bits) {
    std::string route;
    for (std::size_t i = 0; i < depth; ++i) route += (bits >> i) & 1 ? "/:p" : "/a";
    adversary.routes.push_back(route + "/end");
  }
  return adversary;
}

// `head`, then `unit` repeated, cut to `length` bytes.
std::string filled(const std::string& head, const std::string& unit, std::size_t length) {
  std::string out = head + repeat(unit, length / unit.size() + 1);
  out.resize(length);
  return out;
}

// Many literal children after a repeat: one route per first byte.
std::vector<std::string> many_children() {
  std::vector<std::string> routes;
  for (char c : std::string("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._")) {
    routes.push_back(std::string("/:a+/z:b\\") + c + "x");
  }
  return routes;
}

// A chain of `k` catch-alls, each followed by "-".
std::string chain(int k) {
  std::string pattern = "/";
  for (int i = 1; i <= k; ++i) pattern += ":p" + std::to_string(i) + "*-";
  return pattern + "z";
}

// Six routes of eight parameters of every kind, separated by "-" and ".".
std::vector<std::string> mixed() {
  const std::string kinds[] = {":p", ":p?", ":p+", ":p*", "*", "+"};
  std::vector<std::string> routes;
  for (int r = 0; r < 6; ++r) {
    std::string pattern = "/m/";
    for (int i = 0; i < 8; ++i) pattern += kinds[(r + i) % 6] + (i % 2 == 0 ? "-" : ".");
    routes.push_back(pattern + "y");
  }
  return routes;
}

// Catch-alls and segment parameters each followed by literal text, against a
// path that has the text they scan for everywhere except where it matters:
// one byte repeated, or short units that alternate what the parameters scan
// for with what ends them.
std::vector<Adversary> long_path_adversaries(std::size_t length) {
  return {
      {"one_or_more_x", {"/:a+x:b+x:c+x:d+x:e+y"}, filled("/", "x", length)},
      {"normal_dash", {"/n/:a-:b-:c-:d-:e.z"}, filled("/n/", "-", length)},
      {"zero_or_more_x", {"/z/*x*x*x*x*y"}, filled("/z/", "x", length)},
      {"normal_alternating", {"/n/:a-:b-:c-:d-:e.z"}, filled("/n/", "a-", length)},
      {"two_normals", {"/:a-:b-c"}, filled("/", "a-", length)},
      {"tarball", {"/download/:name-:version.tar.gz"}, filled("/download/", "a-.", length)},
      {"one_or_more_slash", {"/:a+/:b+/c"}, filled("/", "a/", length)},
      {"segments_slash", {"/*/*/*/x"}, filled("/", "a/", length)},
      {"slash_windows", {"/:p1+-:p2/-:p3/-:p4/-:p5/-:p6/x"}, filled("/", "-/", length)},
      {"many_children", many_children(), filled("/q", "/z" + std::string(15, 'a'), length)},
      {"chain_8", {chain(8)}, filled("/", "a-", length)},
      {"chain_50", {chain(50)}, filled("/", "a-", length)},
      {"chain_200", {chain(200)}, filled("/", "a-", length)},
      {"mixed_6x8", mixed(), filled("/m/", "a-.", length)},
  };
}

void bench_adversary(benchmark::State& state, const Adversary& adversary) {
  const alloc_count::Totals before = alloc_count::now();
  turnout::Turnout table;
  for (const std::string& route : adversary.routes) table.insert(route, "0");
  const alloc_count::Totals filled = alloc_count::now();
  if (table.find(adversary.path)) {
    state.SkipWithError("the adversarial path matched");
    return;
  }
  for (auto _ : state) {
    auto match = table.find(adversary.path);
    benchmark::DoNotOptimize(match);
  }
  state.counters["routes"] = static_cast<double>(table.id());
  state.counters["nodes"] = static_cast<double>(table.node_count());
  state.counters["table_bytes"] = static_cast<double>(filled.live_bytes - before.live_bytes);
  state.counters["path_bytes"] = static_cast<double>(adversary.path.size());
}

bool has_flag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) == 0) return true;
  }
  return false;
}

std::string flag_value(int argc, char** argv, const char* flag, const std::string& fallback) {
  const std::size_t n = std::strlen(flag);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], flag, n) == 0 && argv[i][n] == '=') return argv[i] + n + 1;
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // glibc moves its thresholds for handing memory back to the system after
  // each large block it frees, so whether a fill reuses the pages of the fill
  // before or faults in fresh ones would depend on the sizes of blocks freed
  // earlier, and differ between 10k and 100k routes. Fixed thresholds let
  // every repeated fill reuse them.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  benchmark::Initialize(&argc, argv);
  const std::string data = flag_value(argc, argv, "--data", "../shared/bench");
  const std::string generated = flag_value(argc, argv, "--generated", data);
  const bool quick = has_flag(argc, argv, "--quick");
  const int repetitions = quick ? 2 : 60;
  const int long_repetitions = quick ? 2 : 30;
  // A fill of 100k routes takes tens of milliseconds, long enough to be
  // interrupted on a busy machine: more chances of an undisturbed one.
  const int insert_repetitions = quick ? 2 : 25;

  // Registered benchmarks keep pointers to these until the run ends.
  static std::vector<RouteSet> sets;
  static std::vector<RouteSet> large;
  static std::vector<Adversary> adversaries;
  try {
    for (const char* name : {"github", "github_full", "gplus", "parse", "static", "gen10k"}) {
      sets.push_back(read_route_set(data, name));
    }
    large.push_back(read_route_set(data, "gen10k"));
    large.push_back(read_route_set(generated, "gen100k"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "engine_bench: %s\n", e.what());
    return 2;
  }
  for (std::size_t length : {1024, 8192, 65536}) {
    for (Adversary& adversary : long_path_adversaries(length)) adversaries.push_back(std::move(adversary));
  }
  adversaries.push_back(all_subsets(12));
  adversaries.push_back(all_subsets(16));

  for (const RouteSet& set : sets) {
    benchmark::RegisterBenchmark(("lookup/" + set.name).c_str(), bench_lookup, std::cref(set))
        ->MinTime(0.002)
        ->Repetitions(repetitions)
        ->Unit(benchmark::kNanosecond);
  }
  benchmark::RegisterBenchmark("params", bench_params)
      ->Arg(0)
      ->Arg(1)
      ->Arg(2)
      ->Arg(4)
      ->Arg(5)
      ->Arg(8)
      ->Arg(9)
      ->MinTime(0.002)
      ->Repetitions(repetitions)
      ->Unit(benchmark::kNanosecond);
  for (const RouteSet& set : large) {
    benchmark::RegisterBenchmark(("insert/" + set.name).c_str(), bench_insert, std::cref(set))
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(insert_repetitions)
        ->Unit(benchmark::kMillisecond);
  }
  for (const Adversary& adversary : adversaries) {
    benchmark::RegisterBenchmark(
        ("adversarial/" + adversary.name + "/" + std::to_string(adversary.path.size())).c_str(), bench_adversary,
        std::cref(adversary))
        ->MinTime(0.002)
        ->Repetitions(long_repetitions)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
