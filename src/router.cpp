#include "router.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "rhost/build.h"
#include "rhost/guard.h"
#include "rhost/handle.h"
#include "rhost/interrupt.h"
#include "rhost/kept.h"

namespace brindle {
namespace {

rhost::HandleKind<BrindleRouter> router_handles{"brindle::BrindleRouter", "BrindleRouter"};
rhost::ConstantStrings match_names{"id", "keys", "values"};

// The R list of one match, with the names `list_names`: `id_at()` gives the
// id's string, `name_at(i)` and `value_at(i)` the parameters'. Each string
// goes into the list as soon as it is made.
// SAFETY: may long-jump.
template <typename IdAt, typename NameAt, typename ValueAt>
SEXP alloc_match(SEXP list_names, IdAt&& id_at, std::size_t count, NameAt&& name_at, ValueAt&& value_at) {
  SEXP out = Rf_protect(rhost::alloc_named_list(list_names));
  SEXP id = Rf_allocVector(STRSXP, 1);
  SET_VECTOR_ELT(out, 0, id);
  SET_STRING_ELT(id, 0, id_at());
  SEXP keys = Rf_allocVector(STRSXP, static_cast<R_xlen_t>(count));
  SET_VECTOR_ELT(out, 1, keys);
  for (std::size_t i = 0; i < count; ++i) SET_STRING_ELT(keys, static_cast<R_xlen_t>(i), name_at(i));
  SET_VECTOR_ELT(out, 2, rhost::alloc_strings(count, value_at));
  Rf_unprotect(1);
  return out;
}

}  // namespace

const turnout::InterruptCheck kRInterrupt{[](void*) { rhost::check_user_interrupt(); }, nullptr};

void BrindleRouter::reserve_strings(std::string_view pattern) {
  values_.reserve(table_.place_count() + 1);
  // Every parameter starts with one of these bytes.
  const std::size_t markers = static_cast<std::size_t>(
      std::count_if(pattern.begin(), pattern.end(), [](char c) { return c == ':' || c == '*' || c == '+'; }));
  names_.reserve(table_.name_span_count() + markers);
}

rhost::Conversion<BrindleRouter*> as_router(SEXP value) { return router_handles.object(value); }

SEXP make_router_handle(BrindleRouter router) {
  return router_handles.make(std::make_unique<BrindleRouter>(std::move(router)));
}

BrindleRouter::Use::Use(BrindleRouter& router, bool writes) : router_(router), writes_(writes) {
  if (router.writer_ || (writes && router.readers_ > 0)) {
    throw rhost::UserError{"Router in use: a router_add_path or router_find_handler on it is still running"};
  }
  if (writes) {
    router.writer_ = true;
  } else {
    ++router.readers_;
  }
}

BrindleRouter::Use::~Use() {
  if (writes_) {
    router_.writer_ = false;
  } else {
    --router_.readers_;
  }
}

BrindleRouter create_router() { return BrindleRouter(); }

std::string format_router(BrindleRouter& router) {
  const BrindleRouter::Use use(router, false);
  return router.table().debug_text(rhost::kMaxStringBytes, kRInterrupt);
}

void router_add_path(BrindleRouter& router, std::string_view path, std::string_view id) {
  const BrindleRouter::Use use(router, true);
  router.reserve_strings(path);
  const std::size_t number = router.table().insert(path, std::string(id), kRInterrupt);
  // A route that was there has a new value: its string is another one.
  router.table().set_value_slot(router.table().place_of(number), nullptr);
}

SEXP value_string(BrindleRouter& router, const turnout::RouteMatch& match) {
  if (match.value_slot != nullptr) return BrindleRouter::noted(match.value_slot);
  SEXP kept = router.values().keep(match.route_place, match.value());
  if (kept != nullptr) router.table().set_value_slot(match.route_place, BrindleRouter::as_slot(kept));
  return kept;
}

SEXP name_string(BrindleRouter& router, const turnout::RouteMatch& match, std::size_t name_index,
                 std::string_view name) {
  const turnout::HostSlot slot = match.name_pool[name_index].slot;
  if (slot != nullptr) return BrindleRouter::noted(slot);
  SEXP kept = router.names().keep(name_index, name);
  if (kept != nullptr) router.table().set_name_slot(name_index, BrindleRouter::as_slot(kept));
  return kept;
}

namespace {

bool all_kept(const FoundRoute& found) {
  if (found.id == nullptr) return false;
  for (std::size_t i = 0; i < found.count; ++i) {
    if (found.names[i] == nullptr) return false;
  }
  return true;
}

// Fills `found` with the match's id and pairs when the router keeps all their
// strings already and there are at most kInline pairs: the common case.
bool inline_pairs(const turnout::RouteMatch& match, FoundRoute& found) {
  if (match.value_slot == nullptr) return false;
  found.id = BrindleRouter::noted(match.value_slot);
  std::size_t count = 0;
  const bool all = match.each_param([&](std::uint32_t, const turnout::NameSpan& name, std::string_view value) {
    if (count == FoundRoute::kInline || name.slot == nullptr) return false;
    found.names[count] = BrindleRouter::noted(name.slot);
    found.set_value(count, value);
    ++count;
    return true;
  });
  found.count = count;
  return all;
}

}  // namespace

FoundRoute router_find_handler(BrindleRouter& router, std::string_view path) {
  const BrindleRouter::Use use(router, false);
  FoundRoute found;
  turnout::RouteMatch match;
  if (!router.table().find(path, match, kRInterrupt)) {
    found.made = R_NilValue;
    return found;
  }
  // Made here on first use, where an R error still unwinds.
  found.list_names = match_names.get();
  if (inline_pairs(match, found)) return found;
  const turnout::Params pairs = match.params();
  if (pairs.size() <= FoundRoute::kInline) {
    // The first lookup of a route keeps its strings; the next ones find them.
    found.count = pairs.size();
    cpp11::unwind_protect([&] {
      found.id = value_string(router, match);
      for (std::size_t i = 0; i < found.count; ++i) {
        found.names[i] = name_string(router, match, pairs[i].name_index, pairs[i].name);
        found.set_value(i, pairs[i].value);
      }
    });
    if (all_kept(found)) return found;
  }
  // Strings that the router does not keep must go into the list as soon as
  // they are made, so the list is made here. Every text comes from an R
  // string or is a part of one, so each fits an R string.
  const auto or_made = [](SEXP kept, std::string_view text) {
    return kept != nullptr ? kept : rhost::alloc_char(text);
  };
  found.made = cpp11::unwind_protect([&] {
    return alloc_match(
        found.list_names, [&] { return or_made(value_string(router, match), match.value()); }, pairs.size(),
        [&](std::size_t i) {
          return or_made(name_string(router, match, pairs[i].name_index, pairs[i].name), pairs[i].name);
        },
        [&](std::size_t i) { return pairs[i].value; });
  });
  return found;
}

SEXP found_route_to_r(const FoundRoute& found) {
  if (found.made != nullptr) return found.made;
  return alloc_match(
      found.list_names, [&] { return found.id; }, found.count, [&](std::size_t i) { return found.names[i]; },
      [&](std::size_t i) { return found.value(i); });
}

SEXP router_remove_path(BrindleRouter& router, std::string_view path) {
  const BrindleRouter::Use use(router, true);
  turnout::Turnout& table = router.table();
  const std::optional<std::size_t> number = table.route_of(path, kRInterrupt);
  if (!number) return R_NilValue;
  // The answer is made before the route goes: once it has gone, nothing fails.
  const rhost::Held id(rhost::make_string(table.value(*number)));
  // The route's place, and the slot of its kept string, go to the next new
  // route, whose lookups keep a string of their own.
  table.remove(path, kRInterrupt);
  return id.get();
}

int count_paths(BrindleRouter& router) {
  const BrindleRouter::Use use(router, false);
  std::size_t count = router.table().id();
  if (count > static_cast<std::size_t>(INT_MAX)) throw std::overflow_error("too many routes for an R integer");
  return static_cast<int>(count);
}

}  // namespace brindle
