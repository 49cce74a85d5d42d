// The routines registered beside the package function table (side_table.h).
#include "side_table.h"

#include "http.h"

namespace brindle {

std::vector<SideRoutine> side_routines() { return {route_request_routine(), router_url_routine()}; }

}  // namespace brindle
