#ifndef RHOST_BUILD_H
#define RHOST_BUILD_H

#include <climits>
#include <cstddef>
#include <string_view>

#include "rhost/r.h"

namespace rhost {

// The most bytes one R string can hold.
constexpr std::size_t kMaxStringBytes = INT_MAX;

// Throws std::length_error when `text` is longer than one R string can be.
void check_r_string_size(std::string_view text);

// The alloc_ functions build pieces of a result from plain data. They run
// inside one cpp11::unwind_protect per result, so every text must have passed
// check_r_string_size before.
// SAFETY: may long-jump.

// A string element marked UTF-8; the empty text is R's blank string.
SEXP alloc_char(std::string_view text);
// The same, marked UTF-8 only when `utf8` says the text is: R then keeps
// other bytes as they are, as it does for a string it read from bytes.
SEXP alloc_char(std::string_view text, bool utf8);
// A character vector of length 1.
SEXP alloc_string(std::string_view text);
// A character vector of `count` elements, element i being `text_at(i)`.
template <typename TextAt>
SEXP alloc_strings(std::size_t count, TextAt&& text_at) {
  SEXP out = Rf_protect(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(count)));
  for (std::size_t i = 0; i < count; ++i) {
    SET_STRING_ELT(out, static_cast<R_xlen_t>(i), alloc_char(text_at(i)));
  }
  Rf_unprotect(1);
  return out;
}

// A list with one element per name, all NULL until set, and `names` as its
// names attribute.
SEXP alloc_named_list(SEXP names);

// Whole results, each built under one unwind protection.
// SAFETY: may throw cpp11::unwind_exception or std::length_error.
SEXP make_string(std::string_view text);
SEXP make_int(int value);

}  // namespace rhost

#endif
