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

#endif
