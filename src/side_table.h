// Native routines registered beside the package function table. They pass
// through the same call frame as the table's routines, but the table, the
// metadata list and the generated wrapper script do not list them: each is
// called by hand-written R code, by its registered name as a symbol
// (`.Call(brindle_<name>, ...)`). The table's eight routines thus stay as
// they are, whatever the package adds.
#ifndef BRINDLE_SIDE_TABLE_H
#define BRINDLE_SIDE_TABLE_H

#include <string>
#include <vector>

#include "frame.h"
#include "metadata.h"

namespace brindle {

struct SideRoutine {
  std::string name;  // as registered: "brindle_" and the routine's own name
  RoutineAddress routine;
  int arg_count;
};

inline constexpr std::string_view kSidePrefix = "brindle_";

// The entry of routine `Body`, whose R-facing name is `Name` (used in the
// message of an internal failure).
template <const char* Name, auto Body>
SideRoutine side_routine() {
  using Frame = Routine<Name, Body>;
  return SideRoutine{std::string(kSidePrefix) + Name,
                     reinterpret_cast<RoutineAddress>(reinterpret_cast<void (*)()>(&Frame::call)),
                     static_cast<int>(Frame::arity)};
}

// Every routine beside the table, in registration order.
std::vector<SideRoutine> side_routines();

}  // namespace brindle

#endif
