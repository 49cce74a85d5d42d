// The routines registered beside the package function table (side_table.h).
#include "side_table.h"

#include "http.h"
#include "routes.h"

namespace brindle {
namespace {

constexpr char kListRoutes[] = "list_routes";

}  // namespace

std::vector<SideRoutine> side_routines() {
  return {side_routine<kListRoutes, list_routes>(), route_request_routine(), router_url_routine()};
}

}  // namespace brindle
