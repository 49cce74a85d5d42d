#ifndef BRINDLE_BENCH_ROUTE_DATA_H
#define BRINDLE_BENCH_ROUTE_DATA_H

#include <string>
#include <vector>

// A route table and its request paths: path i resolves to route i.
struct RouteSet {
  std::string name;
  std::vector<std::string> routes;
  std::vector<std::string> paths;
};

// Reads `<dir>/<name>.routes` and `<dir>/<name>.paths`; throws when either is
// missing or their line counts differ.
RouteSet read_route_set(const std::string& dir, const std::string& name);

#endif
