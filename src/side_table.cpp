// The routines registered beside the package function table (side_table.h).
#include "side_table.h"

#include "router.h"
#include "routes.h"

namespace brindle {
namespace {

constexpr char kListRoutes[] = "list_routes";
constexpr char kRouterRemovePath[] = "router_remove_path";

}  // namespace

std::vector<SideRoutine> side_routines() {
  return {side_routine<kListRoutes, list_routes>(), side_routine<kRouterRemovePath, router_remove_path>()};
}

}  // namespace brindle
