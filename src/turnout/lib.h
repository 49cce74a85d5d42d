#ifndef TURNOUT_LIB_H
#define TURNOUT_LIB_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "turnout/node.h"
#include "turnout/parser.h"
#include "turnout/small_vector.h"

namespace turnout {

// One stored route: the user's value and the tokens of the pattern that last
// set it.
struct Route {
  std::string value;
  PatternTokens tokens;
  // Whether every parameter name is valid UTF-8, worked out once per pattern
  // rather than on every match.
  bool names_valid = true;
};

// A parameter of a match: its name and the text it captured.
struct Param {
  std::string_view name;
  std::string_view value;
};

using Params = SmallVector<Param, 8>;

// The result of a successful lookup. It refers into the table and into the
// looked-up path, so it is valid only while neither changes.
struct RouteMatch {
  RouteMatch(std::size_t number, std::string_view route_value, const PatternTokens* route_tokens, bool valid_names)
      : id(number), value(route_value), tokens(route_tokens), names_valid(valid_names) {}

  std::size_t id;
  std::string_view value;
  const PatternTokens* tokens;
  // One entry per capture in pattern order: a slice of the path, or nothing
  // where that slice is not valid UTF-8.
  SmallVector<std::optional<std::string_view>, 8> captured;
  bool names_valid;

  // (name, value) pairs in pattern order; a pair whose name or value is not
  // valid UTF-8 is left out.
  Params params() const;
};

// The route table: numbered routes and the tree that finds them.
class Turnout {
 public:
  Turnout() = default;

  // Adds a route, or replaces the value (and, for a non-empty pattern, the
  // tokens) of the route that the pattern reaches. Returns its number.
  std::size_t insert(std::string_view pattern, std::string value);

  std::optional<RouteMatch> find(std::string_view path) const;

  // The number the next new route gets, which is also the number of routes.
  std::size_t id() const { return routes_.size(); }
  const std::vector<Route>& routes() const { return routes_; }
  const Node& node() const { return node_; }
  std::size_t node_count() const { return node_count_; }

  // The table as text: a header with every route, then a drawing of the tree.
  // Throws std::length_error when the text would exceed `max_size` bytes, so
  // a host passes the longest text it can take, and a text too long for it
  // is never built.
  std::string debug_text(std::size_t max_size = std::string::npos) const;

 private:
  std::vector<Route> routes_;
  Node node_;
  std::size_t node_count_ = 1;
};

}  // namespace turnout

#endif
