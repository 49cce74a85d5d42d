#ifndef TURNOUT_FIRST_PATH_H
#define TURNOUT_FIRST_PATH_H

#include <cstddef>
#include <string_view>

#include "turnout/lookup.h"
#include "turnout/node.h"

namespace turnout {

enum class FirstPathOutcome {
  Match,    // the search's result: the route, and the captures in pattern order
  NoMatch,  // no alternative was passed over, so the search finds nothing too
  Unknown,  // the search has to decide
};

struct FirstPathResult {
  FirstPathOutcome outcome = FirstPathOutcome::Unknown;
  std::size_t route = kNoRoute;
};

// Follows the search's first alternative at every node, without frames: most
// paths match there, and most paths that fail there had no other way to go.
// It gives up (Unknown) where a node's first alternative is costly to pick
// out (optional parameters, repeats with children, a parameter right below a
// parameter, several literal children below a parameter), so that its work
// stays linear: each path byte is compared at most three times (a search for
// "/", one for a child's first byte, a key comparison) and each node entered
// once; a key comparison loads at most 7 bytes past the key. `captures` gets one capture per parameter in pattern order
// on Match and is left in any state otherwise; `work` gets the units used (nodes entered plus bytes compared or
// scanned).
FirstPathResult find_first_path(const Node& root, std::string_view path, Captures& captures, std::size_t& work);

// The node at which `path` ends when followed from the root over literal
// nodes alone, each the one literal child that begins with the next byte; or
// null. A route there is the lookup's result for `path`, since a literal
// child is always tried before any parameter.
const Node* literal_end(const Node& root, std::string_view path);

}  // namespace turnout

#endif
