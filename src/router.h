#ifndef BRINDLE_ROUTER_H
#define BRINDLE_ROUTER_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "frame.h"
#include "rhost/kept.h"
#include "rhost/r.h"
#include "turnout/lib.h"

namespace brindle {

// One route table whose route values are handler ids. R holds it through a
// router handle: an external pointer tagged "brindle::BrindleRouter".
class BrindleRouter {
 public:
  BrindleRouter() = default;
  BrindleRouter(BrindleRouter&&) noexcept = default;
  BrindleRouter& operator=(BrindleRouter&&) = delete;

  turnout::Turnout& table() { return table_; }
  const turnout::Turnout& table() const { return table_; }

  // R strings of route values, by the place where the table keeps the route,
  // and of parameter names, by position in the table's name pool. Each is
  // noted in the table's host slot of its text (as_slot), and the slot is
  // emptied when the text changes.
  rhost::KeptStrings& values() { return values_; }
  rhost::KeptStrings& names() { return names_; }
  // Makes room for the strings of one more route before it is inserted.
  // SAFETY: may throw cpp11::unwind_exception.
  void reserve_strings(std::string_view pattern);

  static turnout::HostSlot as_slot(SEXP string) { return string; }
  static SEXP noted(turnout::HostSlot slot) { return static_cast<SEXP>(const_cast<void*>(slot)); }

  // R code can run inside a long call on a router, when it lets R check for
  // Ctrl-C: R's event handlers run there too. Such code may read the router
  // while a routine reads it, but may not change it then (a lookup holds
  // pointers into the tree), nor use it at all while a routine changes it. A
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
  rhost::KeptStrings values_;
  rhost::KeptStrings names_;
};

// Lets R act on Ctrl-C, or on a time limit, from inside a long call on the
// table: R leaves by a long jump, which arrives as a C++ exception, so the
// call's work is taken back on the way out.
extern const turnout::InterruptCheck kRInterrupt;

// The router that a router handle owns.
// SAFETY: may throw cpp11::unwind_exception.
rhost::Conversion<BrindleRouter*> as_router(SEXP value);

// A new router handle that owns `router`.
// SAFETY: may throw cpp11::unwind_exception.
SEXP make_router_handle(BrindleRouter router);

// What router_find_handler found, in plain values that outlive the lookup's
// C++ objects: its R list is made after they are gone, where a failed R
// allocation may jump straight out, so no unwind protection is needed. It
// carries every R value the list needs besides the texts of the values: the
// strings it names are kept by the router (no R code runs before the list is
// made, so none can change the router), the list's names are kept for the
// process, and the values are parts of the path, which R holds until the
// call returns.
struct FoundRoute {
  static constexpr std::size_t kInline = 8;
  // The whole R value when it was made already: NULL for no match, or the
  // list of a match with more than kInline parameters.
  SEXP made = nullptr;
  SEXP list_names = nullptr;  // "id", "keys", "values"
  SEXP id = nullptr;
  std::size_t count = 0;
  // Only the first `count` of each are set: a lookup spends nothing on the rest.
  SEXP names[kInline];
  struct Text {
    const char* data;
    std::size_t size;
  } values[kInline];

  std::string_view value(std::size_t i) const { return std::string_view(values[i].data, values[i].size); }
  void set_value(std::size_t i, std::string_view text) { values[i] = Text{text.data(), text.size()}; }
};

// The R value of `found`.
// SAFETY: may long-jump; nothing with a destructor may be alive on the stack.
SEXP found_route_to_r(const FoundRoute& found);

// Long insertions and lookups let R act on Ctrl-C now and then.
extern const turnout::InterruptCheck kRInterrupt;

// The router's string for the matched route's id, made and noted in the
// table if it has none yet; null when there is no room to keep one.
// SAFETY: may long-jump.
SEXP value_string(BrindleRouter& router, const turnout::RouteMatch& match);

// The same for the parameter name at `name_index` of the table's pool.
// SAFETY: may long-jump.
SEXP name_string(BrindleRouter& router, const turnout::RouteMatch& match, std::size_t name_index,
                 std::string_view name);

// The routines' bodies; the call frame converts their arguments and results.
BrindleRouter create_router();
std::string format_router(BrindleRouter& router);
void router_add_path(BrindleRouter& router, std::string_view path, std::string_view id);
FoundRoute router_find_handler(BrindleRouter& router, std::string_view path);
int count_paths(BrindleRouter& router);
// Beside the function table (side_table.h): takes out the route that adding
// `path` would replace, and gives its id, or NULL when there is none.
SEXP router_remove_path(BrindleRouter& router, std::string_view path);

template <>
struct ArgTraits<BrindleRouter&> {
  static constexpr std::string_view type_text = "BrindleRouter&";
  using Held = BrindleRouter*;
  static rhost::Conversion<Held> convert(SEXP value) { return as_router(value); }
  static BrindleRouter& pass(Held held) { return *held; }
};

template <>
struct ResultTraits<BrindleRouter> {
  static constexpr std::string_view type_text = "BrindleRouter";
  static SEXP to_r(BrindleRouter&& value) { return make_router_handle(std::move(value)); }
};

// Made after the C++ objects of the call are gone, so with no unwind
// protection: a lookup's answer is the hot path of the package. To R it is
// any R value, as a SEXP is.
template <>
struct ResultTraits<FoundRoute> {
  static constexpr std::string_view type_text = "SEXP";
  static constexpr bool made_after = true;
  static SEXP to_r(const FoundRoute& value) { return found_route_to_r(value); }
};

}  // namespace brindle

#endif
