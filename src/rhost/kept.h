// R values that outlive the .Call that made them: the strings a router keeps
// for its texts, and the constant vectors of the package. Each is kept from
// collection by the object here that made it, and by nothing else.
#ifndef RHOST_KEPT_H
#define RHOST_KEPT_H

#include <array>
#include <cstddef>
#include <string_view>

#include "rhost/build.h"
#include "rhost/r.h"

namespace rhost {

// R strings made for texts that an owner reads again and again, kept one per
// numbered slot for as long as the owner lives. The owner notes each string
// beside its text and forgets it when the text changes; a slot's string stays
// kept until another takes the slot, so a noted string is always alive.
class KeptStrings {
 public:
  KeptStrings() = default;
  KeptStrings(KeptStrings&& other) noexcept;
  KeptStrings& operator=(KeptStrings&&) = delete;
  KeptStrings(const KeptStrings&) = delete;
  KeptStrings& operator=(const KeptStrings&) = delete;
  ~KeptStrings();

  // A new string for `text`, kept in `slot`; null, and nothing made, when
  // there is no room for it.
  // SAFETY: may long-jump.
  SEXP keep(std::size_t slot, std::string_view text);
  // Room for `size` slots.
  // SAFETY: may throw cpp11::unwind_exception.
  void reserve(std::size_t size);

 private:
  // A character vector that keeps the strings; null until first needed.
  SEXP strings_ = nullptr;
  std::size_t size_ = 0;
};

// One R value kept from collection while this object lives: a result that is
// built in several steps, each of which may call into R.
class Held {
 public:
  // SAFETY: may throw cpp11::unwind_exception.
  explicit Held(SEXP value);
  ~Held();
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  SEXP get() const { return value_; }

 private:
  SEXP value_;
};

// A character vector made on first use and kept for the life of the process.
// It is marked not mutable, so results can share it: R copies it before any
// change.
template <std::size_t N>
class ConstantStrings {
 public:
  template <typename... Texts>
  constexpr explicit ConstantStrings(Texts... texts) : texts_{texts...} {}

  // SAFETY: may throw cpp11::unwind_exception (first use only).
  SEXP get() {
    if (value_ == nullptr) {
      value_ = cpp11::unwind_protect([&] {
        SEXP value = alloc_strings(N, [&](std::size_t i) { return std::string_view(texts_[i]); });
        Rf_protect(value);
        MARK_NOT_MUTABLE(value);
        R_PreserveObject(value);
        Rf_unprotect(1);
        return value;
      });
    }
    return value_;
  }

  // The vector if it was made already, else null; never allocates.
  SEXP made() const { return value_; }

  std::string_view text(std::size_t i) const { return texts_[i]; }

 private:
  std::array<const char*, N> texts_;
  SEXP value_ = nullptr;
};

template <typename... Texts>
ConstantStrings(Texts...) -> ConstantStrings<sizeof...(Texts)>;

}  // namespace rhost

#endif
