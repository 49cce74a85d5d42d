/*
 * Wraps R's interrupt check so that its long jump unwinds C++ frames.
 */
#include "rhost/interrupt.h"

#include "rhost/r.h"

namespace rhost {

void check_user_interrupt() {
  cpp11::unwind_protect([] { R_CheckUserInterrupt(); });
}

}  // namespace rhost
