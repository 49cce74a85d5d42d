#include "rhost/convert.h"

namespace rhost {
namespace {

// What the conversions need to know about a value, gathered in one place so
// that the reads which may call into R run together under unwind protection.
struct ScalarFacts {
  int type;
  R_xlen_t length;
  bool missing;
  // The element of a character vector or the print name of a symbol.
  SEXP text;
  // The element of a logical vector.
  int logical;
  // The element of an integer or double vector.
  double number;
};

// SAFETY: may long-jump for ALTREP values (their length and element methods
// are arbitrary code) and for user-defined environments.
ScalarFacts read_scalar_facts(SEXP value) {
  ScalarFacts facts{TYPEOF(value), Rf_xlength(value), false, nullptr, 0, 0};
  if (facts.type == SYMSXP) {
    facts.text = PRINTNAME(value);
    return facts;
  }
  if (facts.length != 1) return facts;
  switch (facts.type) {
    case STRSXP:
      facts.text = STRING_ELT(value, 0);
      facts.missing = facts.text == R_NaString;
      break;
    case LGLSXP:
      facts.logical = LOGICAL_ELT(value, 0);
      facts.missing = facts.logical == R_NaInt;
      break;
    case INTSXP:
      facts.missing = INTEGER_ELT(value, 0) == R_NaInt;
      facts.number = INTEGER_ELT(value, 0);
      break;
    case REALSXP:
      facts.number = REAL_ELT(value, 0);
      facts.missing = R_IsNA(facts.number) != 0;
      break;
    case CPLXSXP: facts.missing = R_IsNA(COMPLEX_ELT(value, 0).r) != 0; break;
    default: break;
  }
  return facts;
}

bool reads_are_plain(SEXP value) { return ALTREP(value) == 0 && TYPEOF(value) != ENVSXP; }

ScalarFacts scalar_facts(SEXP value) {
  if (reads_are_plain(value)) return read_scalar_facts(value);
  return cpp11::unwind_protect([&] { return read_scalar_facts(value); });
}

// The checks every scalar conversion makes before looking at the type, in
// their fixed order. Returns false and fills `error` when one fails.
bool has_scalar_shape(const ScalarFacts& facts, ConversionError& error) {
  if (facts.length == 1 && facts.missing) {
    error.message = "Must not be NA.";
  } else if (facts.length == 0) {
    error.message = "Expected non zero length";
  } else if (facts.length > 1) {
    error.message = "Expected Scalar, got ";
    error.message += type_name(facts.type);
  } else {
    return true;
  }
  return false;
}

// The error of a scalar of another type than `expected` ("Strings" and so on).
ConversionError wrong_type(const char* expected, SEXPTYPE type) {
  ConversionError error;
  error.message = std::string("Expected ") + expected + " got ";
  error.message += type_name(type);
  return error;
}

void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
}

}  // namespace

std::string_view type_name(int type) {
  switch (type) {
    case NILSXP: return "Null";
    case SYMSXP: return "Symbol";
    case LISTSXP: return "Pairlist";
    case CLOSXP: return "Function";
    case ENVSXP: return "Environment";
    case PROMSXP: return "Promise";
    case LANGSXP: return "Language";
    case SPECIALSXP: return "Special";
    case BUILTINSXP: return "Builtin";
    case CHARSXP: return "Rstr";
    case LGLSXP: return "Logicals";
    case INTSXP: return "Integers";
    case REALSXP: return "Doubles";
    case CPLXSXP: return "Complexes";
    case STRSXP: return "Strings";
    case DOTSXP: return "Dot";
    case ANYSXP: return "Any";
    case VECSXP: return "List";
    case EXPRSXP: return "Expressions";
    case BCODESXP: return "Bytecode";
    case EXTPTRSXP: return "ExternalPtr";
    case WEAKREFSXP: return "WeakRef";
    case RAWSXP: return "Raw";
    case S4SXP: return "S4";
    default: return "Unknown";
  }
}

std::string_view char_bytes(SEXP charsxp) {
  return std::string_view(R_CHAR(charsxp), static_cast<std::size_t>(Rf_xlength(charsxp)));
}

R_xlen_t length_of(SEXP value) {
  if (reads_are_plain(value)) return Rf_xlength(value);
  return cpp11::unwind_protect([&] { return Rf_xlength(value); });
}

SEXP string_elt(SEXP strings, R_xlen_t i) {
  if (ALTREP(strings) == 0) return STRING_ELT(strings, i);
  return cpp11::unwind_protect([&] { return STRING_ELT(strings, i); });
}

Conversion<std::string_view> as_text_scalar(SEXP value) {
  // The common case, a plain string that is not NA, not marked latin1, in as
  // few calls into R as it takes; everything else goes the long way.
  if (TYPEOF(value) == STRSXP && ALTREP(value) == 0 && XLENGTH(value) == 1) {
    SEXP text = STRING_ELT(value, 0);
    if (text != R_NaString && Rf_getCharCE(text) != CE_LATIN1) {
      return std::string_view(R_CHAR(text), static_cast<std::size_t>(LENGTH(text)));
    }
  }
  ScalarFacts facts = scalar_facts(value);
  ConversionError error;
  if (!has_scalar_shape(facts, error)) return error;
  if (facts.type != STRSXP && facts.type != SYMSXP) return wrong_type("Strings", facts.type);
  // R holds "caf\xe9" marked latin1 and "caf\u00e9" as the same string, so a
  // latin1 text is taken in UTF-8; the copy lives until the .Call returns.
  if (Rf_getCharCE(facts.text) == CE_LATIN1) {
    return std::string_view(cpp11::unwind_protect([&] { return Rf_translateCharUTF8(facts.text); }));
  }
  return char_bytes(facts.text);
}

Conversion<bool> as_logical_scalar(SEXP value) {
  ScalarFacts facts = scalar_facts(value);
  ConversionError error;
  if (!has_scalar_shape(facts, error)) return error;
  if (facts.type != LGLSXP) return wrong_type("Logicals", facts.type);
  return facts.logical != 0;
}

Conversion<double> as_number_scalar(SEXP value) {
  ScalarFacts facts = scalar_facts(value);
  ConversionError error;
  if (!has_scalar_shape(facts, error)) return error;
  if (facts.type != REALSXP && facts.type != INTSXP) return wrong_type("Doubles", facts.type);
  return facts.number;
}

std::string describe_external_pointer(SEXP value) {
  std::string out = "ExternalPtr";
  SEXP classes = Rf_getAttrib(value, R_ClassSymbol);
  if (TYPEOF(classes) != STRSXP) return out;
  out += ".set_class([";
  R_xlen_t count = length_of(classes);
  for (R_xlen_t i = 0; i < count; ++i) {
    if (i != 0) out += ", ";
    out += '"';
    append_escaped(out, char_bytes(string_elt(classes, i)));
    out += '"';
  }
  out += "])";
  return out;
}

}  // namespace rhost
