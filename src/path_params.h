#ifndef BRINDLE_PATH_PARAMS_H
#define BRINDLE_PATH_PARAMS_H

#include <string_view>

#include "rhost/r.h"

namespace brindle {

// The names of a pattern's parameters and the pattern as a glue template, as
// list(keys = , glue = ).
SEXP path_params(std::string_view path);

}  // namespace brindle

#endif
