#ifndef BRINDLE_METADATA_LIST_H
#define BRINDLE_METADATA_LIST_H

#include <string_view>

#include "frame.h"
#include "metadata.h"
#include "rhost/r.h"

namespace brindle {

// The R list of a package's metadata: texts as strings, flags as logicals,
// sequences as unnamed lists.
// SAFETY: may throw cpp11::unwind_exception or std::length_error.
SEXP metadata_to_list(const PackageMetadata& metadata);

template <>
struct ResultTraits<PackageMetadata> {
  static constexpr std::string_view type_text = "PackageMetadata";
  static SEXP to_r(const PackageMetadata& value) { return metadata_to_list(value); }
};

}  // namespace brindle

#endif
