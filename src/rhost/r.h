// The one door to R's C interface: every file that talks to R includes this
// header and no R header of its own, so the remapping of R's short names stays
// off everywhere.
#ifndef RHOST_R_H
#define RHOST_R_H

#define R_NO_REMAP
#define STRICT_R_HEADERS

#include <R_ext/Rdynload.h>
#include <Rinternals.h>
#include <cpp11/protect.hpp>

namespace rhost::detail {
// cpp11 defines a static preserve list in every file that includes it; this
// library holds values by PROTECT and never uses it. Naming it once here keeps
// -Wunused-variable quiet without a pragma, which R CMD check reports.
[[maybe_unused]] static const void* const cpp11_preserve_list = &cpp11::preserved;
}  // namespace rhost::detail

#endif
