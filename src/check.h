// What a router's table means, and why a lookup went where it went, as R
// data frames: router_check() and router_explain().
#ifndef BRINDLE_CHECK_H
#define BRINDLE_CHECK_H

#include <string_view>

#include "rhost/r.h"
#include "router.h"

namespace brindle {

// One row per route in route order: route, pattern, id, reachable (NA where
// the analysis ran out of room), example (a path that finds the route),
// instead (for a route no path finds: where the paths of its pattern go),
// replaced (what earlier additions this route replaced). Of class
// c("brindle_check", "data.frame").
SEXP router_check(BrindleRouter& router);

// One row per route the lookup of `path` met, in the order it met them:
// route, pattern, id, result ("matched", or why it was passed over) and at
// (the byte of the path where that was decided). Of class
// c("brindle_explain", "data.frame").
SEXP router_explain(BrindleRouter& router, std::string_view path);

}  // namespace brindle

#endif
