#ifndef BRINDLE_ROUTER_H
#define BRINDLE_ROUTER_H

#include <cstddef>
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
  BrindleRouter() = default;
  BrindleRouter(BrindleRouter&& other) noexcept;
  BrindleRouter& operator=(BrindleRouter&&) = delete;
  ~BrindleRouter();

  turnout::Turnout& table() { return table_; }
  const turnout::Turnout& table() const { return table_; }

  // R strings of route values and parameter names, kept from earlier lookups
  // so that later ones skip R's string cache. A kept string is used only when
  // its text is still the table's, so one missing or out of date only costs
  // the ordinary way. `value_string` takes a route number, `name_string` a
  // position in the table's name pool.
  // SAFETY: may long-jump.
  SEXP value_string(std::size_t id, std::string_view text);
  SEXP name_string(std::size_t index, std::string_view text);
  // Makes room for the strings of one more route before it is inserted, so
  // that insertion itself never meets a failed R allocation.
  // SAFETY: may long-jump.
  void reserve_strings(std::string_view pattern);

  // R code can run inside a long lookup or insertion, when it lets R check
  // for Ctrl-C: R's event handlers run there too. Such code may read the
  // router while a lookup runs, but may not change it then (the lookup holds
  // pointers into the tree), nor use it at all while an insertion runs. A
  // Use marks the router for the length of one routine; a use that would
  // conflict throws a rhost::UserError instead.
  class Use {
   public:
    Use(BrindleRouter& router, bool writes);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    BrindleRouter& router_;
    bool writes_;
  };

 private:
  turnout::Turnout table_;
  int readers_ = 0;
  bool writer_ = false;
  // Character vectors kept from collection for the router's lifetime; null
  // until first needed.
  SEXP values_ = nullptr;
  SEXP names_ = nullptr;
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
