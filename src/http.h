// The HTTP edge of a set of routers, one per method: route_request() gives
// the answer to one request, router_url() the path of a route filled with
// values. Both are routines beside the package function table.
#ifndef BRINDLE_HTTP_H
#define BRINDLE_HTTP_H

#include "side_table.h"

namespace brindle {

SideRoutine route_request_routine();
SideRoutine router_url_routine();

}  // namespace brindle

#endif
