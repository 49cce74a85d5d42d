// The routines registered beside the package function table (side_table.h).
#include "side_table.h"

#include "routes.h"

namespace brindle {
namespace {

constexpr char kListRoutes[] = "list_routes";

}  // namespace

std::vector<SideRoutine> side_routines() { return {side_routine<kListRoutes, list_routes>()}; }

}  // namespace brindle
