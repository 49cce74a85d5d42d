/*
 * Loads a benchmark's routes and request paths from two text files and pairs them by line number.
 */
#include "route_data.h"

#include <fstream>
#include <stdexcept>

namespace {

std::vector<std::string> read_lines(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file);
  std::vector<std::string> lines;
  // Blank lines are kept, so later lines hold their index; a final newline adds no entry.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

RouteSet read_route_set(const std::string& dir, const std::string& name) {
  RouteSet set{name, read_lines(dir + "/" + name + ".routes"), read_lines(dir + "/" + name + ".paths")};
  // Two empty files would pass the count comparison alone.
  if (set.routes.size() != set.paths.size() || set.routes.empty()) {
    throw std::runtime_error(name + ": the routes and paths files must have the same, non-zero number of lines");
  }
  return set;
}
