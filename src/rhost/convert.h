#ifndef RHOST_CONVERT_H
#define RHOST_CONVERT_H

#include <string>
#include <string_view>
#include <variant>

#include "rhost/r.h"

namespace rhost {

// Why an argument could not be converted: the message of the R error that the
// call will end with. Conversions return it; they never throw it.
struct ConversionError {
  std::string message;
};

template <typename T>
using Conversion = std::variant<T, ConversionError>;

// The name of an R type code as error messages show it ("Strings", "Null").
std::string_view type_name(int type);

// A CHARSXP's bytes exactly as R stores them.
std::string_view char_bytes(SEXP charsxp);

// R's length of `value`, safe for ALTREP vectors, whose length method is
// arbitrary code.
// SAFETY: may throw cpp11::unwind_exception (never long-jumps).
R_xlen_t length_of(SEXP value);

// Element `i` of a character vector, safe for ALTREP vectors, whose element
// method may allocate.
// SAFETY: may throw cpp11::unwind_exception (never long-jumps).
SEXP string_elt(SEXP strings, R_xlen_t i);

// A single text: a character vector of length 1 or a symbol. The view is of
// R's own bytes and lives as long as `value` does; only a string marked latin1
// is translated, into UTF-8 that lives until the .Call returns.
// SAFETY: may throw cpp11::unwind_exception.
Conversion<std::string_view> as_text_scalar(SEXP value);

// A single logical value, not NA.
// SAFETY: may throw cpp11::unwind_exception.
Conversion<bool> as_logical_scalar(SEXP value);

// A single number, integer or double, not NA (NaN and infinities pass).
// SAFETY: may throw cpp11::unwind_exception.
Conversion<double> as_number_scalar(SEXP value);

// "ExternalPtr", followed by ".set_class([...])" with the quoted class strings
// when `value` has a character class attribute.
// SAFETY: may throw cpp11::unwind_exception.
std::string describe_external_pointer(SEXP value);

}  // namespace rhost

#endif
