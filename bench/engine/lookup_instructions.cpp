// Instructions per lookup, to be read under callgrind:
//
//   valgrind --tool=callgrind --toggle-collect=run_lookups
//            lookup_instructions --data=DIR SET [ROUNDS]
//
// Fills a table with SET's routes, then looks up every path of the set ROUNDS
// times (3 unless given) in run_lookups, the only function counted. Its
// inclusive instruction count divided by the lookups it prints is the cost
// of one lookup, names and values read as the timed benchmark reads them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "route_data.h"
#include "turnout/lib.h"

extern "C" __attribute__((noinline)) std::size_t run_lookups(const turnout::Turnout& table,
                                                             const std::vector<std::string>& paths, int rounds) {
  std::size_t bytes = 0;
  turnout::RouteMatch match;
  for (int round = 0; round < rounds; ++round) {
    for (const std::string& path : paths) {
      if (!table.find(path, match)) continue;
      bytes += 1;
      for (const turnout::Param& param : match.params()) bytes += param.name.size() + param.value.size();
    }
  }
  return bytes;
}

int main(int argc, char** argv) {
  std::string data = "../shared/bench";
  std::vector<const char*> rest;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--data=", 7) == 0) {
      data = argv[i] + 7;
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (rest.empty()) {
    std::fprintf(stderr, "usage: lookup_instructions --data=DIR SET [ROUNDS]\n");
    return 2;
  }
  const int rounds = rest.size() > 1 ? std::atoi(rest[1]) : 3;
  try {
    const RouteSet set = read_route_set(data, rest[0]);
    turnout::Turnout table;
    for (std::size_t i = 0; i < set.routes.size(); ++i) table.insert(set.routes[i], std::to_string(i));
    std::size_t misrouted = 0;
    for (std::size_t i = 0; i < set.paths.size(); ++i) {
      std::optional<turnout::RouteMatch> match = table.find(set.paths[i]);
      if (!match || match->id != i) ++misrouted;
    }
    const std::size_t bytes = run_lookups(table, set.paths, rounds);
    std::printf("%s: %zu lookups, %zu misrouted, checksum %zu\n", set.name.c_str(),
                set.paths.size() * static_cast<std::size_t>(rounds), misrouted, bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lookup_instructions: %s\n", e.what());
    return 2;
  }
  return 0;
}
