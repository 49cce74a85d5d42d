// The routines registered beside the package function table (side_table.h).
#include "side_table.h"

#include "check.h"
#include "http.h"
#include "router.h"
#include "routes.h"

namespace brindle {
namespace {

// These names are template arguments, which must point to objects with static storage; a string
// literal is not allowed there.
constexpr char kListRoutes[] = "list_routes";
constexpr char kRouterCheck[] = "router_check";
constexpr char kRouterExplain[] = "router_explain";
constexpr char kRouterRemovePath[] = "router_remove_path";

}  // namespace

std::vector<SideRoutine> side_routines() {
  // Two entries are built by functions of their own; the others get their prefixed name from
  // side_routine, so router_check registers as brindle_router_check.
  return {
      side_routine<kListRoutes, list_routes>(),
      route_request_routine(),
      router_url_routine(),
      side_routine<kRouterCheck, router_check>(),
      side_routine<kRouterExplain, router_explain>(),
      side_routine<kRouterRemovePath, router_remove_path>(),
  };
}

}  // namespace brindle
