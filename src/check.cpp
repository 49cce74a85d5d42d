/*
 * Builds the data frames that tell R about a router's routes: which of them some path can reach,
 * and how one lookup judged the routes it considered. Both entry points first run an interruptible
 * analysis and finish their pattern and message texts in plain C++, where a failure is an
 * exception. They then allocate and fill the R columns inside cpp11::unwind_protect, where a
 * failing R call leaves by a long jump. The frame is held from its creation on, and each column is
 * hung on it as soon as it is made, so the columns need no protection of their own.
 */
#include "check.h"

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "rhost/build.h"
#include "rhost/interrupt.h"
#include "rhost/kept.h"
#include "turnout/analysis.h"
#include "turnout/explain.h"
#include "turnout/pattern_text.h"
#include "turnout/utf8.h"

namespace brindle {
namespace {

// The callback keeps no state, hence the null context; both analyses take it so that a user can
// stop a long one.
const turnout::InterruptCheck kInterrupt{[](void*) { rhost::check_user_interrupt(); }, nullptr};

// A name's position is the column index that router_check passes to `column`, from 0 for "route"
// to 6 for "replaced", so the two must change together.
rhost::ConstantStrings check_names{"route", "pattern", "id", "reachable", "example", "instead", "replaced"};
rhost::ConstantStrings check_classes{"brindle_check", "data.frame"};
rhost::ConstantStrings instead_names{"route", "example"};
rhost::ConstantStrings frame_classes{"data.frame"};
rhost::ConstantStrings explain_names{"route", "pattern", "id", "result", "at"};
rhost::ConstantStrings explain_classes{"brindle_explain", "data.frame"};

// A string of a text that came from R or from the table: marked UTF-8 where
// it is.
// SAFETY: may long-jump.
SEXP text_char(std::string_view text) {
  // ASCII is tested first, so the full UTF-8 check runs only on text with other bytes.
  return rhost::alloc_char(text, turnout::is_ascii(text) || turnout::is_valid_utf8(text));
}

// A data frame of `rows` rows whose columns are set after.
// SAFETY: may long-jump.
SEXP alloc_frame(SEXP names, SEXP classes, std::size_t rows) {
  // Protected because the allocations that follow may run the garbage collector. The result is
  // returned unprotected: the caller has to hold it or attach it before allocating again.
  SEXP out = Rf_protect(rhost::alloc_named_list(names));
  SEXP row_names = Rf_protect(Rf_allocVector(INTSXP, 2));
  // The compact form of the row names 1:rows.
  INTEGER(row_names)[0] = NA_INTEGER;
  // The count is stored negated: three rows give {NA, -3}.
  INTEGER(row_names)[1] = -static_cast<int>(rows);
  Rf_setAttrib(out, R_RowNamesSymbol, row_names);
  Rf_setAttrib(out, R_ClassSymbol, classes);
  Rf_unprotect(2);
  return out;
}

// SAFETY: may long-jump.
SEXP column(SEXP frame, R_xlen_t i, SEXPTYPE type, std::size_t rows) {
  // Nothing allocates between making the vector and attaching it, so it needs no protection.
  // `frame` itself must already be reachable.
  SEXP made = Rf_allocVector(type, static_cast<R_xlen_t>(rows));
  SET_VECTOR_ELT(frame, i, made);
  return made;
}

// Sets attribute `name` of `value` to a logical or a number.
// SAFETY: may long-jump.
void set_scalar(SEXP value, const char* name, SEXP scalar) {
  // Callers pass a fresh scalar, and Rf_install may allocate before it is attached.
  Rf_protect(scalar);
  Rf_setAttrib(value, Rf_install(name), scalar);
  Rf_unprotect(1);
}

// Route numbers and the row count are stored as int. This throws, so it has to run outside the
// unwind_protect lambdas and before the casts.
void check_rows(std::size_t rows) {
  if (rows > static_cast<std::size_t>(INT_MAX)) throw std::overflow_error("too many routes for R integers");
}

// Why the lookup passed a route over, as a person reads it.
std::string result_text(const turnout::Considered& row) {
  const std::string quoted = "\"" + row.text + "\"";
  switch (row.why) {
    case turnout::Considered::kMatched: return "matched";
    case turnout::Considered::kPathGoesOn: return "the path goes on after the route ends";
    case turnout::Considered::kPathEnds:
      // Literal text is quoted and a name stands bare; any other kind of text gets the general
      // sentence below.
      if (row.text_kind == turnout::Considered::kKey) return "the path ends inside " + quoted;
      if (row.text_kind == turnout::Considered::kName) return "the path ends where " + row.text + " needs a value";
      return "the path ends before the route does";
    case turnout::Considered::kTextDiffers: return "the path has other text where " + quoted + " should be";
    case turnout::Considered::kTextNotFound: return "no " + quoted + " within reach of the value before it";
    case turnout::Considered::kValueHoldsSlash: return row.text + " would have to take a \"/\"";
    case turnout::Considered::kContinued: return row.text + " goes on in other routes, so it never ends a path itself";
  }
  return std::string();
}

}  // namespace

SEXP router_check(BrindleRouter& router) {
  // Lives until the function returns, since the table is read up to the last row.
  const BrindleRouter::Use use(router, false);
  const turnout::Turnout& table = router.table();
  const turnout::TableAnalysis analysis = turnout::analyse_table(table, {}, kInterrupt);
  const std::size_t n = table.id();
  check_rows(n);
  std::vector<std::string> patterns(n);
  // Made before any R allocation: a long jump out of a lambda below would skip the destructors of
  // strings created there.
  for (std::size_t r = 0; r < n; ++r) patterns[r] = turnout::pattern_text(table.tokens(r));
  // What each route replaced, as "pattern (id)", in the order replaced.
  std::vector<std::string> replaced(n);
  for (const turnout::Replaced& before : table.replaced()) {
    // The number indexes `replaced`, which has only n entries.
    if (before.route >= n) continue;
    std::string& text = replaced[before.route];
    // Two replacements on one route read "/a (x); /b (y)".
    if (!text.empty()) text += "; ";
    text += before.pattern + " (" + before.value + ")";
  }
  // Joined texts can grow long, so their size is checked while an exception can still be thrown.
  for (const std::string& text : replaced) rhost::check_r_string_size(text);

  const rhost::Held out(cpp11::unwind_protect([&] { return alloc_frame(check_names.get(), check_classes.get(), n); }));
  SEXP frame = out.get();
  SEXP instead_classes = frame_classes.get();
  SEXP instead_columns = instead_names.get();
  cpp11::unwind_protect([&] {
    // R does not move vectors, so this pointer stays good through the allocations that follow.
    int* numbers = INTEGER(column(frame, 0, INTSXP, n));
    SEXP pattern_column = column(frame, 1, STRSXP, n);
    SEXP id_column = column(frame, 2, STRSXP, n);
    int* reachable = LOGICAL(column(frame, 3, LGLSXP, n));
    SEXP example_column = column(frame, 4, STRSXP, n);
    SEXP instead_column = column(frame, 5, VECSXP, n);
    SEXP replaced_column = column(frame, 6, STRSXP, n);
    for (std::size_t r = 0; r < n; ++r) {
      const R_xlen_t at = static_cast<R_xlen_t>(r);
      const turnout::RouteReach& reach = analysis.routes[r];
      numbers[at] = static_cast<int>(r);
      SET_STRING_ELT(pattern_column, at, text_char(patterns[r]));
      SET_STRING_ELT(id_column, at, text_char(table.value(r)));
      // NA stands for a route the analysis calls neither reachable nor unreachable.
      reachable[at] = reach.kind == turnout::RouteReach::kReachable     ? TRUE
                      : reach.kind == turnout::RouteReach::kUnreachable ? FALSE
                                                                        : NA_LOGICAL;
      SET_STRING_ELT(example_column, at,
                     reach.kind == turnout::RouteReach::kReachable ? text_char(reach.example) : NA_STRING);
      SET_STRING_ELT(replaced_column, at, replaced[r].empty() ? NA_STRING : text_char(replaced[r]));
      // The other rows keep the NULL that a new list starts with.
      if (reach.kind != turnout::RouteReach::kUnreachable) continue;
      // Where the paths of its pattern go instead: a route, or NA for none.
      const std::size_t takers = reach.takers.size();
      // Attached on the next line, before its columns are allocated, so it needs no protection.
      SEXP instead = alloc_frame(instead_columns, instead_classes, takers);
      SET_VECTOR_ELT(instead_column, at, instead);
      int* routes = INTEGER(column(instead, 0, INTSXP, takers));
      SEXP examples = column(instead, 1, STRSXP, takers);
      for (std::size_t k = 0; k < takers; ++k) {
        const turnout::Taker& taker = reach.takers[k];
        routes[k] = taker.route == turnout::kNoRoute ? NA_INTEGER : static_cast<int>(taker.route);
        SET_STRING_ELT(examples, static_cast<R_xlen_t>(k), text_char(taker.example));
      }
      // Set only when the list of takers was cut short; without the attribute it is complete.
      if (!reach.takers_complete) set_scalar(instead, "complete", Rf_ScalarLogical(FALSE));
    }
    set_scalar(frame, "complete", Rf_ScalarLogical(analysis.complete ? TRUE : FALSE));
    // A double, because the count may not fit an R integer.
    set_scalar(frame, "states", Rf_ScalarReal(static_cast<double>(analysis.states)));
  });
  return frame;
}

// Gives one row per route considered, in the order the explanation lists them, so a row's position
// is not its route number.
SEXP router_explain(BrindleRouter& router, std::string_view path) {
  const BrindleRouter::Use use(router, false);
  const turnout::Turnout& table = router.table();
  const turnout::Explanation explanation = turnout::explain_lookup(table, path, kInterrupt);
  const std::size_t n = explanation.routes.size();
  std::vector<std::string> patterns(n);
  std::vector<std::string> results(n);
  for (std::size_t i = 0; i < n; ++i) {
    patterns[i] = turnout::pattern_text(table.tokens(explanation.routes[i].route));
    results[i] = result_text(explanation.routes[i]);
  }
  const rhost::Held out(
      cpp11::unwind_protect([&] { return alloc_frame(explain_names.get(), explain_classes.get(), n); }));
  SEXP frame = out.get();
  cpp11::unwind_protect([&] {
    int* numbers = INTEGER(column(frame, 0, INTSXP, n));
    SEXP pattern_column = column(frame, 1, STRSXP, n);
    SEXP id_column = column(frame, 2, STRSXP, n);
    SEXP result_column = column(frame, 3, STRSXP, n);
    int* at = INTEGER(column(frame, 4, INTSXP, n));
    for (std::size_t i = 0; i < n; ++i) {
      const turnout::Considered& row = explanation.routes[i];
      const R_xlen_t k = static_cast<R_xlen_t>(i);
      numbers[k] = static_cast<int>(row.route);
      SET_STRING_ELT(pattern_column, k, text_char(patterns[i]));
      SET_STRING_ELT(id_column, k, text_char(table.value(row.route)));
      SET_STRING_ELT(result_column, k, text_char(results[i]));
      // From 1, as R counts; one past the path's end where it ended.
      const bool placed = row.why != turnout::Considered::kMatched && row.why != turnout::Considered::kContinued;
      // Position 0 becomes 1. The strict bound leaves room for the added one: INT_MAX - 1 becomes
      // INT_MAX, and anything larger gives NA.
      at[k] = placed && row.at < static_cast<std::size_t>(INT_MAX) ? static_cast<int>(row.at) + 1 : NA_INTEGER;
    }
    // Unlike router_check, which always sets this attribute, it appears here only when the
    // explanation is incomplete.
    if (!explanation.complete) set_scalar(frame, "complete", Rf_ScalarLogical(FALSE));
  });
  return frame;
}

}  // namespace brindle
