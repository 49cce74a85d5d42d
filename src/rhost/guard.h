// How a routine's C++ work is kept apart from the R error that ends it: the
// work runs inside guard(), which catches everything, and raise_after() then
// raises the error or resumes R's unwind once every C++ object of the work is
// gone, since a long jump would skip their destructors.
#ifndef RHOST_GUARD_H
#define RHOST_GUARD_H

#include <initializer_list>
#include <string_view>

#include "rhost/error.h"
#include "rhost/r.h"

namespace rhost {

// How guarded work ended. For Error the message is in the error slot
// (store_error_text); for Unwind, R's continuation is in the token.
enum class Outcome { Done, Error, Unwind };

// A failure whose message is for the user as it stands, unlike an internal
// failure, which is reported by the routine's name only.
struct UserError {
  const char* message;
};

// Runs `work`, which returns Done or, having stored a message, Error. An R
// error met through cpp11 leaves its continuation in `token`; a UserError
// stores its message; any other exception stores `failure`, joined, as
// the message.
template <typename Work>
Outcome guard(Work&& work, SEXP& token, std::initializer_list<std::string_view> failure) noexcept {
  try {
    return work();
  } catch (const cpp11::unwind_exception& unwind) {
    token = unwind.token;
    return Outcome::Unwind;
  } catch (const UserError& error) {
    store_error_text({error.message});
    return Outcome::Error;
  } catch (...) {
    store_error_text(failure);
    return Outcome::Error;
  }
}

// Returns for Done; otherwise raises the stored error or resumes the unwind.
// SAFETY: long-jumps; nothing with a destructor may be alive on the stack.
inline void raise_after(Outcome outcome, SEXP token) {
  switch (outcome) {
    case Outcome::Done: return;
    case Outcome::Error: raise_stored_error();
    case Outcome::Unwind: R_ContinueUnwind(token);
  }
}

}  // namespace rhost

#endif
