#ifndef TURNOUT_PATTERN_TEXT_H
#define TURNOUT_PATTERN_TEXT_H

#include <string>

#include "turnout/interrupt.h"
#include "turnout/parser.h"

namespace turnout {

// A pattern text that parse_pattern reads as `tokens` again, for every token
// sequence that parse_pattern gives. Literal text stands as it is where it
// can; a backslash goes before it where the parser would otherwise run it
// into the text before, read its first character as part of a parameter
// name or as a `?` suffix, or read the parameter before it as a whole
// segment. Named parameters are written with their suffix, unnamed ones as
// their marker alone. `interrupt` is called now and then on a long sequence.
std::string pattern_text(const PatternTokens& tokens, const InterruptCheck& interrupt = {});

}  // namespace turnout

#endif
