// The route list of a router, read straight from its table.
#ifndef BRINDLE_ROUTES_H
#define BRINDLE_ROUTES_H

#include <cstddef>
#include <string_view>

#include "frame.h"
#include "rhost/r.h"
#include "router.h"

namespace brindle {

// How many routes to list, at most: a number, 0 or more; Inf for all.
struct RouteCount {
  std::size_t value;
};

// The first `count` routes in route order, as
// list(route = , pattern = , id = , keys = ): the route's number, its
// pattern written as text that adds the same route again, its id, and its
// parameter names in pattern order. Texts come back byte for byte, marked
// UTF-8 where they are.
SEXP list_routes(BrindleRouter& router, RouteCount count);

template <>
struct ArgTraits<RouteCount> {
  static constexpr std::string_view type_text = "RouteCount";
  using Held = RouteCount;
  static rhost::Conversion<Held> convert(SEXP value);
  static RouteCount pass(Held held) { return held; }
};

}  // namespace brindle

#endif
