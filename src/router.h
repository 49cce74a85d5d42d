#ifndef BRINDLE_ROUTER_H
#define BRINDLE_ROUTER_H

#include <cstddef>
#include <string>
#include <string_view>

#include "rhost/convert.h"
#include "rhost/r.h"
#include "turnout/lib.h"

namespace brindle {

// R strings of the table's texts, made on a route's first lookup and kept
// from collection here, one slot per route or pooled name, for the router's
// lifetime. The table notes each one beside its text and forgets it when
// the text changes, so later lookups take it from there.
class KeptStrings {
 public:
  KeptStrings() = default;
  KeptStrings(KeptStrings&& other) noexcept;
  KeptStrings& operator=(KeptStrings&&) = delete;
  ~KeptStrings();

  // A new string for `text`, kept in `slot`; null, and nothing made, when
  // there is no room for it.
  // SAFETY: may long-jump.
  SEXP keep(std::size_t slot, std::string_view text);
  // Room for `size` slots.
  // SAFETY: may throw cpp11::unwind_exception.
  void reserve(std::size_t size);

 private:
  // A character vector that keeps the strings; null until first needed.
  SEXP strings_ = nullptr;
  std::size_t size_ = 0;
};

// One route table whose route values are handler ids. R holds it through a
// router handle: an external pointer tagged "brindle::BrindleRouter".
class BrindleRouter {
 public:
  BrindleRouter() = default;
  BrindleRouter(BrindleRouter&&) noexcept = default;
  BrindleRouter& operator=(BrindleRouter&&) = delete;

  turnout::Turnout& table() { return table_; }
  const turnout::Turnout& table() const { return table_; }

  // R strings of route values, by route number, and of parameter names, by
  // position in the table's name pool.
  KeptStrings& values() { return values_; }
  KeptStrings& names() { return names_; }
  // Makes room for the strings of one more route before it is inserted.
  // SAFETY: may throw cpp11::unwind_exception.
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
  KeptStrings values_;
  KeptStrings names_;
};

// The router that a router handle owns.
// SAFETY: may throw cpp11::unwind_exception.
rhost::Conversion<BrindleRouter*> as_router(SEXP value);

// A new router handle that owns `router`.
// SAFETY: may throw cpp11::unwind_exception.
SEXP make_router_handle(BrindleRouter router);

// What router_find_handler found, in plain values that outlive the lookup's
// C++ objects: its R list is made after they are gone, where a failed R
// allocation may jump straight out, so no unwind protection is needed. The
// strings it names are kept by the router (no R code runs before the list
// is made, so none can change the router), and the values are parts of the
// path, which R holds until the call returns.
struct FoundRoute {
  static constexpr std::size_t kInline = 8;
  // The whole R value when it was made already: NULL for no match, or the
  // list of a match with more than kInline parameters.
  SEXP made = nullptr;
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

}  // namespace brindle

#endif
