// The routines registered beside the package function table (side_table.h).
#include "side_table.h"

namespace brindle {

std::vector<SideRoutine> side_routines() { return {}; }

}  // namespace brindle
