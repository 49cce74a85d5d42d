/*
 * Tests a tag's type and length before reading its only string.
 */
#include "rhost/handle.h"

namespace rhost {

bool is_tag(SEXP tag, std::string_view text) {
  return TYPEOF(tag) == STRSXP && length_of(tag) == 1 && char_bytes(string_elt(tag, 0)) == text;
}

}  // namespace rhost
