#include "router.h"

#include <algorithm>
#include <climits>
#include <cstring>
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

// Long insertions and lookups let R act on Ctrl-C now and then.
const turnout::InterruptCheck kRInterrupt{[](void*) { rhost::check_user_interrupt(); }, nullptr};

// Runs when R collects the handle or exits; it must never raise.
void finalize_router(SEXP handle) {
  void* address = R_ExternalPtrAddr(handle);
  if (address == nullptr) return;
  R_SetExternalPtrTag(handle, R_NilValue);
  delete static_cast<BrindleRouter*>(address);
  R_ClearExternalPtr(handle);
}

// A kept string whose text is `text`, or null.
SEXP kept(SEXP strings, std::size_t index, std::string_view text) {
  if (strings == nullptr || index >= static_cast<std::size_t>(XLENGTH(strings))) return nullptr;
  SEXP kept = STRING_ELT(strings, static_cast<R_xlen_t>(index));
  if (kept == R_NaString || static_cast<std::size_t>(LENGTH(kept)) != text.size() ||
      std::memcmp(R_CHAR(kept), text.data(), text.size()) != 0) {
    return nullptr;
  }
  return kept;
}

SEXP keep(SEXP strings, std::size_t index, std::string_view text) {
  SEXP made = rhost::alloc_char(text);
  if (strings != nullptr && index < static_cast<std::size_t>(XLENGTH(strings))) {
    SET_STRING_ELT(strings, static_cast<R_xlen_t>(index), made);
  }
  return made;
}

// `strings` with room for at least `size` elements, the old ones kept, NA
// in the rest; a vector that is replaced is let go.
void grow(SEXP& strings, std::size_t size) {
  const std::size_t old_size = strings == nullptr ? 0 : static_cast<std::size_t>(XLENGTH(strings));
  if (size <= old_size) return;
  std::size_t wanted = old_size < 16 ? 16 : old_size;
  while (wanted < size) wanted *= 2;
  SEXP grown = Rf_protect(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(wanted)));
  for (std::size_t i = 0; i < wanted; ++i) {
    SET_STRING_ELT(grown, static_cast<R_xlen_t>(i),
                   i < old_size ? STRING_ELT(strings, static_cast<R_xlen_t>(i)) : R_NaString);
  }
  R_PreserveObject(grown);
  Rf_unprotect(1);
  if (strings != nullptr) R_ReleaseObject(strings);
  strings = grown;
}

}  // namespace

BrindleRouter::BrindleRouter(BrindleRouter&& other) noexcept
    : table_(std::move(other.table_)), values_(other.values_), names_(other.names_) {
  other.values_ = nullptr;
  other.names_ = nullptr;
}

BrindleRouter::~BrindleRouter() {
  if (values_ != nullptr) R_ReleaseObject(values_);
  if (names_ != nullptr) R_ReleaseObject(names_);
}

SEXP BrindleRouter::value_string(std::size_t id, std::string_view text) {
  SEXP found = kept(values_, id, text);
  return found != nullptr ? found : keep(values_, id, text);
}

SEXP BrindleRouter::name_string(std::size_t index, std::string_view text) {
  SEXP found = kept(names_, index, text);
  return found != nullptr ? found : keep(names_, index, text);
}

void BrindleRouter::reserve_strings(std::string_view pattern) {
  grow(values_, table_.id() + 1);
  // Every parameter starts with one of these bytes.
  const std::size_t markers = static_cast<std::size_t>(
      std::count_if(pattern.begin(), pattern.end(), [](char c) { return c == ':' || c == '*' || c == '+'; }));
  grow(names_, table_.name_span_count() + markers);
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
  cpp11::unwind_protect([&] { router.reserve_strings(path); });
  router.table().insert(path, std::string(id), kRInterrupt);
}

SEXP router_find_handler(BrindleRouter& router, std::string_view path) {
  const BrindleRouter::Use use(router, false);
  turnout::RouteMatch match;
  if (!router.table().find(path, match, kRInterrupt)) return R_NilValue;
  const turnout::Params pairs = match.params();
  // Every text below comes from an R string or is a part of one, so each fits
  // an R string; the result is made from these views in one go.
  SEXP names = match_names.get();
  return cpp11::unwind_protect([&] {
    SEXP out = Rf_protect(rhost::alloc_named_list(names));
    SEXP id = Rf_allocVector(STRSXP, 1);
    SET_VECTOR_ELT(out, 0, id);
    SET_STRING_ELT(id, 0, router.value_string(match.id, match.value));
    SEXP keys = Rf_allocVector(STRSXP, static_cast<R_xlen_t>(pairs.size()));
    SET_VECTOR_ELT(out, 1, keys);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      SET_STRING_ELT(keys, static_cast<R_xlen_t>(i), router.name_string(pairs[i].name_index, pairs[i].name));
    }
    SET_VECTOR_ELT(out, 2, rhost::alloc_strings(pairs.size(), [&](std::size_t i) { return pairs[i].value; }));
    Rf_unprotect(1);
    return out;
  });
}

int count_paths(BrindleRouter& router) {
  const BrindleRouter::Use use(router, false);
  std::size_t count = router.table().id();
  if (count > static_cast<std::size_t>(INT_MAX)) throw std::overflow_error("too many routes for an R integer");
  return static_cast<int>(count);
}

}  // namespace brindle
