/*
 * Keeps many strings alive by preserving the one vector that holds them, and a single value by
 * preserving it directly.
 */
#include "rhost/kept.h"

namespace rhost {

KeptStrings::KeptStrings(KeptStrings&& other) noexcept : strings_(other.strings_), size_(other.size_) {
  // The vector must be released once only; size 0 makes a later keep here return null.
  other.strings_ = nullptr;
  other.size_ = 0;
}

KeptStrings::~KeptStrings() {
  if (strings_ != nullptr) R_ReleaseObject(strings_);
}

SEXP KeptStrings::keep(std::size_t slot, std::string_view text) {
  if (slot >= size_) return nullptr;
  SEXP made = alloc_char(text);
  SET_STRING_ELT(strings_, static_cast<R_xlen_t>(slot), made);
  return made;
}

void KeptStrings::reserve(std::size_t size) {
  if (size <= size_) return;
  // Doubles from 16: asking an empty store for 40 slots gives 64.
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
  // Set last, so an R error above leaves the old vector and its size in step.
  size_ = wanted;
}

Held::Held(SEXP value) : value_(value) {
  cpp11::unwind_protect([&] { R_PreserveObject(value_); });
}

Held::~Held() { R_ReleaseObject(value_); }

}  // namespace rhost
