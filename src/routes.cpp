#include "routes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "rhost/build.h"
#include "rhost/interrupt.h"
#include "rhost/kept.h"
#include "turnout/pattern_text.h"
#include "turnout/utf8.h"

namespace brindle {
namespace {

rhost::ConstantStrings list_names{"route", "pattern", "id", "keys"};

// Work (routes, tokens, names) between two chances for R to act on Ctrl-C.
constexpr std::size_t kWorkBetweenChecks = std::size_t{1} << 16;

SEXP text_char(std::string_view text) {
  return rhost::alloc_char(text, turnout::is_ascii(text) || turnout::is_valid_utf8(text));
}

// Counts work, and lets R act on Ctrl-C now and then.
class Progress {
 public:
  void add(std::size_t work) {
    done_ += work;
    if (done_ >= kWorkBetweenChecks) {
      done_ = 0;
      rhost::check_user_interrupt();
    }
  }

 private:
  std::size_t done_ = 0;
};

// The columns of the list, filled a batch of routes at a time: their texts
// are made in C++ first, then go into R strings under one unwind protection.
class Columns {
 public:
  explicit Columns(SEXP list)
      : numbers_(VECTOR_ELT(list, 0)),
        patterns_(VECTOR_ELT(list, 1)),
        ids_(VECTOR_ELT(list, 2)),
        keys_(VECTOR_ELT(list, 3)) {}

  void add(const turnout::Turnout& table, std::size_t route, Progress& progress) {
    const turnout::PatternTokens& tokens = table.tokens(route);
    if (batch_.size() == count_) batch_.emplace_back();
    Pending& pending = batch_[count_++];
    pending.route = route;
    pending.pattern = turnout::pattern_text(tokens, kRInterrupt);
    rhost::check_r_string_size(pending.pattern);
    pending.first_name = names_.size();
    for (const turnout::PatternToken& token : tokens) {
      if (const auto* parameter = std::get_if<turnout::Parameter>(&token)) {
        names_.push_back(turnout::param_name_text(parameter->name));
      }
    }
    pending.name_count = names_.size() - pending.first_name;
    // Texts cost little per byte, but they can be long.
    work_ += 1 + tokens.size() + (pending.pattern.size() + table.value(route).size()) / 64;
    if (count_ == kBatchRoutes || work_ >= kWorkBetweenChecks) flush(table, progress);
  }

  void flush(const turnout::Turnout& table, Progress& progress) {
    // The routes of the batch, and the first slice of each one's names.
    cpp11::unwind_protect([&] {
      for (std::size_t b = 0; b < count_; ++b) {
        const Pending& pending = batch_[b];
        const R_xlen_t at = static_cast<R_xlen_t>(pending.route);
        INTEGER(numbers_)[at] = static_cast<int>(pending.route);
        SET_STRING_ELT(patterns_, at, text_char(pending.pattern));
        SET_STRING_ELT(ids_, at, text_char(table.value(pending.route)));
        SEXP keys = Rf_allocVector(STRSXP, static_cast<R_xlen_t>(pending.name_count));
        SET_VECTOR_ELT(keys_, at, keys);
        fill_names(keys, pending, 0, std::min(pending.name_count, kWorkBetweenChecks));
      }
    });
    progress.add(work_);
    // A route can have millions of parameters: the rest of its names go in
    // slices, with a chance to interrupt between them.
    for (std::size_t b = 0; b < count_; ++b) {
      const Pending& pending = batch_[b];
      for (std::size_t from = kWorkBetweenChecks; from < pending.name_count; from += kWorkBetweenChecks) {
        const std::size_t to = std::min(pending.name_count, from + kWorkBetweenChecks);
        SEXP keys = VECTOR_ELT(keys_, static_cast<R_xlen_t>(pending.route));
        cpp11::unwind_protect([&] { fill_names(keys, pending, from, to); });
        progress.add(to - from);
      }
    }
    count_ = 0;
    work_ = 0;
    names_.clear();
  }

 private:
  static constexpr std::size_t kBatchRoutes = 256;

  struct Pending {
    std::size_t route;
    std::string pattern;
    std::size_t first_name;
    std::size_t name_count;
  };

  // SAFETY: may long-jump.
  void fill_names(SEXP keys, const Pending& pending, std::size_t from, std::size_t to) const {
    for (std::size_t k = from; k < to; ++k) {
      SET_STRING_ELT(keys, static_cast<R_xlen_t>(k), text_char(names_[pending.first_name + k]));
    }
  }

  SEXP numbers_;
  SEXP patterns_;
  SEXP ids_;
  SEXP keys_;
  // Reused from batch to batch, and so are the patterns' buffers.
  std::vector<Pending> batch_;
  std::size_t count_ = 0;
  std::vector<std::string_view> names_;
  std::size_t work_ = 0;
};

}  // namespace

rhost::Conversion<RouteCount> ArgTraits<RouteCount>::convert(SEXP value) {
  rhost::Conversion<double> number = rhost::as_number_scalar(value);
  if (auto* error = std::get_if<rhost::ConversionError>(&number)) return std::move(*error);
  const double n = std::get<double>(number);
  if (!(n >= 0)) return rhost::ConversionError{"Expected a count of routes, 0 or more"};
  // Every count from the largest that a size holds on means all of them.
  constexpr double kAll = 18446744073709551615.0;
  return RouteCount{n >= kAll ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(std::floor(n))};
}

SEXP list_routes(BrindleRouter& router, RouteCount count) {
  const BrindleRouter::Use use(router, false);
  const turnout::Turnout& table = router.table();
  const std::size_t n = std::min(count.value, table.id());
  if (n > static_cast<std::size_t>(INT_MAX)) throw std::overflow_error("too many routes for R integers");
  SEXP names = list_names.get();
  const rhost::Held out(cpp11::unwind_protect([&] {
    SEXP list = Rf_protect(rhost::alloc_named_list(names));
    const R_xlen_t length = static_cast<R_xlen_t>(n);
    SET_VECTOR_ELT(list, 0, Rf_allocVector(INTSXP, length));
    SET_VECTOR_ELT(list, 1, Rf_allocVector(STRSXP, length));
    SET_VECTOR_ELT(list, 2, Rf_allocVector(STRSXP, length));
    SET_VECTOR_ELT(list, 3, Rf_allocVector(VECSXP, length));
    Rf_unprotect(1);
    return list;
  }));
  Columns columns(out.get());
  Progress progress;
  for (std::size_t i = 0; i < n; ++i) columns.add(table, i, progress);
  columns.flush(table, progress);
  return out.get();
}

}  // namespace brindle
