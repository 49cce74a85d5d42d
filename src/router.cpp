#include "router.h"

#include <climits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "rhost/build.h"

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

}  // namespace

rhost::Conversion<BrindleRouter*> as_router(SEXP value) {
  if (TYPEOF(value) != EXTPTRSXP) {
    return rhost::ConversionError{"Expected ExternalPtr got " + std::string(rhost::type_name(TYPEOF(value)))};
  }
  // The tag decides whether the address may be used at all; the address of a
  // foreign pointer is only ever compared with null.
  bool is_router = is_router_tag(R_ExternalPtrTag(value));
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

BrindleRouter create_router() { return BrindleRouter(); }

std::string format_router(BrindleRouter& router) { return router.table().debug_text(rhost::kMaxStringBytes); }

void router_add_path(BrindleRouter& router, std::string_view path, std::string_view id) {
  router.table().insert(path, std::string(id));
}

SEXP router_find_handler(BrindleRouter& router, std::string_view path) {
  std::optional<turnout::RouteMatch> match = router.table().find(path);
  if (!match) return R_NilValue;
  turnout::Params params = match->params();
  // Every text below comes from an R string or is a part of one, so each fits
  // an R string; the result is made from these views in one go.
  std::string_view id = match->value;
  SEXP names = match_names.get();
  return cpp11::unwind_protect([&] {
    SEXP out = Rf_protect(rhost::alloc_named_list(names));
    SET_VECTOR_ELT(out, 0, rhost::alloc_string(id));
    SET_VECTOR_ELT(out, 1, rhost::alloc_strings(params.size(), [&](std::size_t i) { return params[i].name; }));
    SET_VECTOR_ELT(out, 2, rhost::alloc_strings(params.size(), [&](std::size_t i) { return params[i].value; }));
    Rf_unprotect(1);
    return out;
  });
}

int count_paths(BrindleRouter& router) {
  std::size_t count = router.table().id();
  if (count > static_cast<std::size_t>(INT_MAX)) throw std::overflow_error("too many routes for an R integer");
  return static_cast<int>(count);
}

}  // namespace brindle
