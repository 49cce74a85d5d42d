// What the fuzz targets share: the layout of a routing input and a check that
// stops the run when an invariant breaks.
//
// A routing input is lines, each ended by "\n" or by the end of the input. A
// line that begins with "?" is a path to look up (the rest of the line); any
// other line is a pattern, with its handler id after the first tab when it has
// one. Text corpora stay readable, and the mutator can put any byte anywhere.
#ifndef BRINDLE_FUZZ_INPUT_H
#define BRINDLE_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(condition) ((condition) ? static_cast<void>(0) : ::fuzz::fail(#condition, __FILE__, __LINE__))

struct Route {
  std::string pattern;
  std::string id;
};

struct Routing {
  std::vector<Route> routes;
  std::vector<std::string> paths;
};

inline Routing split_routing(const std::uint8_t* data, std::size_t size, std::size_t max_lines) {
  Routing out;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 0;
  while (!text.empty() && lines++ < max_lines) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line[0] == '?') {
      out.paths.emplace_back(line.substr(1));
    } else {
      const std::size_t tab = line.find('\t');
      if (tab == std::string_view::npos) {
        out.routes.push_back(Route{std::string(line), std::to_string(out.routes.size())});
      } else {
        out.routes.push_back(Route{std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
      }
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace fuzz

#endif
