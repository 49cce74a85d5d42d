// Handles: R external pointers that each own one C++ object. R holds the
// object through its handle, and the handle's finaliser destroys it when R
// collects the handle or exits. A handle is known by its tag, a character
// vector that only handles of its kind carry; its address is read only after
// the tag has been checked.
#ifndef RHOST_HANDLE_H
#define RHOST_HANDLE_H

#include <memory>
#include <string>
#include <string_view>

#include "rhost/convert.h"
#include "rhost/kept.h"
#include "rhost/r.h"

namespace rhost {

// Whether `tag` is a character vector holding `text` alone.
// SAFETY: may throw cpp11::unwind_exception (never long-jumps).
bool is_tag(SEXP tag, std::string_view text);

// The kind of handle that owns a T: its tag text and its class.
template <typename T>
class HandleKind {
 public:
  constexpr HandleKind(const char* tag, const char* class_name) : tag_(tag), class_(class_name) {}

  // A new handle that owns `object`.
  // SAFETY: may throw cpp11::unwind_exception.
  SEXP make(std::unique_ptr<T> object) {
    SEXP tag = tag_.get();
    SEXP classes = class_.get();
    // The handle gets its finaliser while its address is still null, so that
    // whatever R does from here on, the object has exactly one owner.
    SEXP handle = cpp11::unwind_protect([&] {
      SEXP out = Rf_protect(R_MakeExternalPtr(nullptr, tag, R_NilValue));
      R_RegisterCFinalizerEx(out, finalize, TRUE);
      Rf_setAttrib(out, R_ClassSymbol, classes);
      Rf_unprotect(1);
      return out;
    });
    R_SetExternalPtrAddr(handle, object.release());
    return handle;
  }

  // The object that `value` owns, or why `value` is not a live handle of
  // this kind.
  // SAFETY: may throw cpp11::unwind_exception.
  Conversion<T*> object(SEXP value) {
    if (TYPEOF(value) != EXTPTRSXP) {
      return ConversionError{"Expected ExternalPtr got " + std::string(type_name(TYPEOF(value)))};
    }
    // The tag decides whether the address may be used at all; the address of
    // a foreign pointer is only ever compared with null. Handles made here
    // carry the very tag object, which spares reading its text.
    SEXP tag = R_ExternalPtrTag(value);
    const bool ours = tag == tag_.made() || is_tag(tag, tag_.text(0));
    void* address = R_ExternalPtrAddr(value);
    if (address == nullptr) {
      return ConversionError{"expected non-null pointer in externalptr, instead " + describe_external_pointer(value)};
    }
    if (!ours) return ConversionError{"Incorrect external pointer type " + std::string(tag_.text(0))};
    return static_cast<T*>(address);
  }

 private:
  // Runs when R collects the handle or exits; it must never raise.
  static void finalize(SEXP handle) {
    void* address = R_ExternalPtrAddr(handle);
    if (address == nullptr) return;
    R_SetExternalPtrTag(handle, R_NilValue);
    delete static_cast<T*>(address);
    R_ClearExternalPtr(handle);
  }

  ConstantStrings<1> tag_;
  ConstantStrings<1> class_;
};

}  // namespace rhost

#endif
