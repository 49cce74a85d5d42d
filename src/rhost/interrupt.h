#ifndef RHOST_INTERRUPT_H
#define RHOST_INTERRUPT_H

namespace rhost {

// Lets R act on a pending user interrupt (Ctrl-C). R answers one by a long
// jump, which arrives here as a cpp11::unwind_exception: the C++ objects of
// the call are destroyed on the way out, and the call frame then resumes R's
// unwinding, so the user sees R's usual interrupt.
// SAFETY: throws cpp11::unwind_exception when R wants to jump.
void check_user_interrupt();

}  // namespace rhost

#endif
