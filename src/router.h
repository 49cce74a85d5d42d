#ifndef BRINDLE_ROUTER_H
#define BRINDLE_ROUTER_H

#include <string>
#include <string_view>

#include "rhost/convert.h"
#include "rhost/r.h"
#include "turnout/lib.h"

namespace brindle {

// One route table whose route values are handler ids. R holds it through a
// router handle: an external pointer tagged "brindle::BrindleRouter".
class BrindleRouter {
 public:
  turnout::Turnout& table() { return table_; }
  const turnout::Turnout& table() const { return table_; }

 private:
  turnout::Turnout table_;
};

// The router that a router handle owns.
// SAFETY: may throw cpp11::unwind_exception.
rhost::Conversion<BrindleRouter*> as_router(SEXP value);

// A new router handle that owns `router`.
// SAFETY: may throw cpp11::unwind_exception.
SEXP make_router_handle(BrindleRouter router);

// The routines' bodies; the call frame converts their arguments and results.
BrindleRouter create_router();
std::string format_router(BrindleRouter& router);
void router_add_path(BrindleRouter& router, std::string_view path, std::string_view id);
SEXP router_find_handler(BrindleRouter& router, std::string_view path);
int count_paths(BrindleRouter& router);

}  // namespace brindle

#endif
