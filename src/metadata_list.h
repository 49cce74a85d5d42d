#ifndef BRINDLE_METADATA_LIST_H
#define BRINDLE_METADATA_LIST_H

#include "metadata.h"
#include "rhost/r.h"

namespace brindle {

// The R list of a package's metadata: texts as strings, flags as logicals,
// sequences as unnamed lists.
// SAFETY: may throw cpp11::unwind_exception or std::length_error.
SEXP metadata_to_list(const PackageMetadata& metadata);

}  // namespace brindle

#endif
