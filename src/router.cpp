#include "router.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "rhost/build.h"
#include "rhost/guard.h"
#include "rhost/interrupt.h"

namespace brindle {
namespace {

constexpr std::string_view kRouterTag = "brindle::BrindleRouter";

rhost::ConstantStrings tag_strings{"brindle::BrindleRouter"};
rhost::ConstantStrings class_strings{"BrindleRouter"};
rhost::ConstantStrings match_names{"id", "keys", "values"};

bool is_router_tag(SEXP tag) {
  return TYPEOF(tag) == STRSXP && rhost::length_of(tag) == 1 &&
         rhost::char_bytes(rhost::string_elt(tag, 0)) == kRouterTag;
}

// Runs when R collects the handle or exits; it must never raise.
void finalize_router(SEXP handle) {
  void* address = R_ExternalPtrAddr(handle);
  if (address == nullptr) return;
  R_SetExternalPtrTag(handle, R_NilValue);
  delete static_cast<BrindleRouter*>(address);
  R_ClearExternalPtr(handle);
}

// The R list of one match: `id_at()` gives the id's string, `name_at(i)` and
// `value_at(i)` the parameters'. Each string goes into the list as soon as it
// is made.
// SAFETY: may long-jump.
template <typename IdAt, typename NameAt, typename ValueAt>
SEXP alloc_match(IdAt&& id_at, std::size_t count, NameAt&& name_at, ValueAt&& value_at) {
  SEXP out = Rf_protect(rhost::alloc_named_list(match_names.made()));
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

KeptStrings::KeptStrings(KeptStrings&& other) noexcept : strings_(other.strings_), size_(other.size_) {
  other.strings_ = nullptr;
  other.size_ = 0;
}

KeptStrings::~KeptStrings() {
  if (strings_ != nullptr) R_ReleaseObject(strings_);
}

SEXP KeptStrings::keep(std::size_t slot, std::string_view text) {
  if (slot >= size_) return nullptr;
  SEXP made = rhost::alloc_char(text);
  SET_STRING_ELT(strings_, static_cast<R_xlen_t>(slot), made);
  return made;
}

void KeptStrings::reserve(std::size_t size) {
  if (size <= size_) return;
  std::size_t wanted = size_ < 16 ? 16 : size_;
  while (wanted < size) wanted *= 2;
  strings_ = cpp11::unwind_protect([&] {
    SEXP out = Rf_protect(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(wanted)));
    for (std::size_t i = 0; i < wanted; ++i) {
      SET_STRING_ELT(out, static_cast<R_xlen_t>(i),
                     i < size_ ? STRING_ELT(strings_, static_cast<R_xlen_t>(i)) : R_NaString);
    }
    R_PreserveObject(out);
    if (strings_ != nullptr) R_ReleaseObject(strings_);
    Rf_unprotect(1);
    return out;
  });
  size_ = wanted;
}

void BrindleRouter::reserve_strings(std::string_view pattern) {
  values_.reserve(table_.id() + 1);
  // Every parameter starts with one of these bytes.
  const std::size_t markers = static_cast<std::size_t>(
      std::count_if(pattern.begin(), pattern.end(), [](char c) { return c == ':' || c == '*' || c == '+'; }));
  names_.reserve(table_.name_span_count() + markers);
}

rhost::Conversion<BrindleRouter*> as_router(SEXP value) {
  if (TYPEOF(value) != EXTPTRSXP) {
    return rhost::ConversionError{"Expected ExternalPtr got " + std::string(rhost::type_name(TYPEOF(value)))};
  }
  // The tag decides whether the address may be used at all; the address of a
  // foreign pointer is only ever compared with null. Handles made here carry
  // the very tag object, which spares reading its text.
  SEXP tag = R_ExternalPtrTag(value);
  bool is_router = tag == tag_strings.made() || is_router_tag(tag);
  void* address = R_ExternalPtrAddr(value);
  if (address == nullptr) {
    return rhost::ConversionError{"expected non-null pointer in externalptr, instead " +
                                  rhost::describe_external_pointer(value)};
  }
  if (!is_router) return rhost::ConversionError{"Incorrect external pointer type brindle::BrindleRouter"};
  return static_cast<BrindleRouter*>(address);
}

SEXP make_router_handle(BrindleRouter router) {
  auto owned = std::make_unique<BrindleRouter>(std::move(router));
  SEXP tag = tag_strings.get();
  SEXP classes = class_strings.get();
  // The handle gets its finaliser while its address is still null, so that
  // whatever R does from here on, the router has exactly one owner.
  SEXP handle = cpp11::unwind_protect([&] {
    SEXP out = Rf_protect(R_MakeExternalPtr(nullptr, tag, R_NilValue));
    R_RegisterCFinalizerEx(out, finalize_router, TRUE);
    Rf_setAttrib(out, R_ClassSymbol, classes);
    Rf_unprotect(1);
    return out;
  });
  R_SetExternalPtrAddr(handle, owned.release());
  return handle;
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
  return router.table().debug_text(rhost::kMaxStringBytes);
}

void router_add_path(BrindleRouter& router, std::string_view path, std::string_view id) {
  const BrindleRouter::Use use(router, true);
  router.reserve_strings(path);
  router.table().insert(path, std::string(id), kRInterrupt);
}

namespace {

SEXP noted(const void* host) { return static_cast<SEXP>(const_cast<void*>(host)); }

}  // namespace

SEXP value_string(BrindleRouter& router, const turnout::RouteMatch& match) {
  if (match.host != nullptr) return noted(match.host);
  SEXP kept = router.values().keep(match.id, match.value());
  if (kept != nullptr) router.table().set_value_host(match.id, kept);
  return kept;
}

SEXP name_string(BrindleRouter& router, const turnout::RouteMatch& match, std::size_t name_index,
                 std::string_view name) {
  const void* host = match.name_pool[name_index].host;
  if (host != nullptr) return noted(host);
  SEXP kept = router.names().keep(name_index, name);
  if (kept != nullptr) router.table().set_name_host(name_index, kept);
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
  if (match.host == nullptr) return false;
  found.id = noted(match.host);
  std::size_t count = 0;
  const bool all = match.each_param([&](std::uint32_t, const turnout::NameSpan& name, std::string_view value) {
    if (count == FoundRoute::kInline || name.host == nullptr) return false;
    found.names[count] = noted(name.host);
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
  // Made here on first use, where an R error still unwinds; the list only reads it.
  match_names.get();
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
    return alloc_match([&] { return or_made(value_string(router, match), match.value()); }, pairs.size(),
                       [&](std::size_t i) {
                         return or_made(name_string(router, match, pairs[i].name_index, pairs[i].name), pairs[i].name);
                       },
                       [&](std::size_t i) { return pairs[i].value; });
  });
  return found;
}

SEXP found_route_to_r(const FoundRoute& found) {
  if (found.made != nullptr) return found.made;
  return alloc_match([&] { return found.id; }, found.count, [&](std::size_t i) { return found.names[i]; },
                     [&](std::size_t i) { return found.value(i); });
}

int count_paths(BrindleRouter& router) {
  const BrindleRouter::Use use(router, false);
  std::size_t count = router.table().id();
  if (count > static_cast<std::size_t>(INT_MAX)) throw std::overflow_error("too many routes for an R integer");
  return static_cast<int>(count);
}

}  // namespace brindle
