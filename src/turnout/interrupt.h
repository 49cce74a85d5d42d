#ifndef TURNOUT_INTERRUPT_H
#define TURNOUT_INTERRUPT_H

#include <cstddef>

namespace turnout {

// Long operations call this now and then, so that their host can stop them.
// It may throw; whatever threw leaves the table as it was.
struct InterruptCheck {
  void (*check)(void* context) = nullptr;
  void* context = nullptr;

  void operator()() const {
    if (check != nullptr) check(context);
  }
};

// Units of work (steps, bytes) between two checks.
constexpr std::size_t kInterruptEvery = std::size_t{1} << 20;

}  // namespace turnout

#endif
