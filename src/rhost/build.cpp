/*
 * Makes R values in two layers: alloc_ functions that may long-jump, and make_ functions that wrap
 * one such call in unwind protection.
 */
#include "rhost/build.h"

#include <stdexcept>

namespace rhost {

void check_r_string_size(std::string_view text) {
  if (text.size() > kMaxStringBytes) {
    throw std::length_error("text too long for an R string");
  }
}

SEXP alloc_char(std::string_view text) {
  if (text.empty()) return R_BlankString;
  // The cast to int keeps the value only for sizes up to kMaxStringBytes.
  return Rf_mkCharLenCE(text.data(), static_cast<int>(text.size()), CE_UTF8);
}

SEXP alloc_char(std::string_view text, bool utf8) {
  if (text.empty()) return R_BlankString;
  return Rf_mkCharLenCE(text.data(), static_cast<int>(text.size()), utf8 ? CE_UTF8 : CE_NATIVE);
}

SEXP alloc_string(std::string_view text) {
  // alloc_char() may trigger a collection, so the new vector is protected until filled.
  SEXP out = Rf_protect(Rf_allocVector(STRSXP, 1));
  SET_STRING_ELT(out, 0, alloc_char(text));
  Rf_unprotect(1);
  return out;
}

SEXP alloc_named_list(SEXP names) {
  SEXP out = Rf_protect(Rf_allocVector(VECSXP, Rf_xlength(names)));
  Rf_setAttrib(out, R_NamesSymbol, names);
  Rf_unprotect(1);
  return out;
}

SEXP make_string(std::string_view text) {
  // Stays outside the protected block, as it throws a C++ exception rather than an R error.
  check_r_string_size(text);
  return cpp11::unwind_protect([&] { return alloc_string(text); });
}

SEXP make_int(int value) {
  return cpp11::unwind_protect([&] { return Rf_ScalarInteger(value); });
}

}  // namespace rhost
