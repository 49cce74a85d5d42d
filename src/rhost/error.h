#ifndef RHOST_ERROR_H
#define RHOST_ERROR_H

#include <initializer_list>
#include <string_view>

namespace rhost {

// The text of the next R error, copied into one process-wide slot that
// outlives the C++ objects of the failing call. The previous text is freed.
void store_error_text(std::initializer_list<std::string_view> parts) noexcept;

// Raises an R error with the slot's text.
// SAFETY: long-jumps; nothing with a destructor may be alive on the stack.
[[noreturn]] void raise_stored_error();

}  // namespace rhost

#endif
