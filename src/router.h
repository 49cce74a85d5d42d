#ifndef BRINDLE_ROUTER_H
#define BRINDLE_ROUTER_H

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "rhost/convert.h"
#include "rhost/r.h"
#include "turnout/lib.h"

namespace brindle {

// R strings for texts of the table, kept from earlier lookups so that later
// ones skip R's string cache. A kept string is used only while its text is
// still the one asked for, so one missing or out of date only costs the
// ordinary way. The strings' bytes are noted beside them, so that finding
// one needs no call into R.
class KeptStrings {
 public:
  KeptStrings() = default;
  KeptStrings(KeptStrings&& other) noexcept;
  KeptStrings& operator=(KeptStrings&&) = delete;
  ~KeptStrings();

  // The string kept in `slot` if its text is `text`, else null.
  SEXP find(std::size_t slot, std::string_view text) const {
    if (slot >= texts_.size()) return nullptr;
    const Kept& kept = texts_[slot];
    if (kept.string == nullptr || kept.size != text.size()) return nullptr;
    return std::memcmp(kept.bytes, text.data(), text.size()) == 0 ? kept.string : nullptr;
  }
  // A new string for `text`, kept in `slot` when there is room for it there.
  // SAFETY: may long-jump.
  SEXP make(std::size_t slot, std::string_view text);
  // find(), else make().
  // SAFETY: may long-jump.
  SEXP get(std::size_t slot, std::string_view text) {
    SEXP found = find(slot, text);
    return found != nullptr ? found : make(slot, text);
  }
  // Room for `size` slots.
  // SAFETY: may throw std::bad_alloc or cpp11::unwind_exception.
  void reserve(std::size_t size);

 private:
  struct Kept {
    SEXP string = nullptr;
    const char* bytes = nullptr;
    std::size_t size = 0;
  };
  std::vector<Kept> texts_;
  // A character vector that keeps the strings from collection for the
  // router's lifetime; null until first needed.
  SEXP strings_ = nullptr;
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
  // SAFETY: may throw std::bad_alloc or cpp11::unwind_exception.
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
// strings it names are kept by the router, and the values are parts of the
// path, which R holds until the call returns.
struct FoundRoute {
  static constexpr std::size_t kInline = 8;
  // The whole R value when it was made already: NULL for no match, or the
  // list of a match with more than kInline parameters.
  SEXP made = nullptr;
  SEXP id = nullptr;
  std::size_t count = 0;
  SEXP names[kInline] = {};
  std::string_view values[kInline] = {};
};

// The R value of `found`.
// SAFETY: may long-jump; nothing with a destructor may be alive on the stack.
SEXP found_route_to_r(const FoundRoute& found);

// The routines' bodies; the call frame converts their arguments and results.
BrindleRouter create_router();
std::string format_router(BrindleRouter& router);
void router_add_path(BrindleRouter& router, std::string_view path, std::string_view id);
FoundRoute router_find_handler(BrindleRouter& router, std::string_view path);
int count_paths(BrindleRouter& router);

}  // namespace brindle

#endif
