// What each kind of parameter does, as every reader of the rules sees it:
// the program that the engines run (program.cpp) and the walk that answers
// most lookups without a search (first_path.cpp).
#ifndef TURNOUT_RULES_H
#define TURNOUT_RULES_H

#include "turnout/parser.h"

namespace turnout {

constexpr unsigned kind_bit(ParamKind kind) { return 1u << static_cast<unsigned>(kind); }

// A value that may run across "/": OneOrMore, ZeroOrMore, ZeroOrMoreSegment.
// The others end at the first "/" of the rest.
constexpr bool is_repeat_kind(ParamKind kind) {
  return kind == ParamKind::OneOrMore || kind == ParamKind::ZeroOrMore || kind == ParamKind::ZeroOrMoreSegment;
}

// A parameter that forms a whole segment: it also matches where the path
// lacks the "/" before it, and may hand the path on to its slash child.
constexpr bool is_segment_kind(ParamKind kind) {
  return kind == ParamKind::OptionalSegment || kind == ParamKind::ZeroOrMoreSegment;
}

// Kinds that never take an empty value at the end of the path.
constexpr bool never_empty_at_end(ParamKind kind) { return kind == ParamKind::Normal || kind == ParamKind::OneOrMore; }
constexpr unsigned kNeverEmptyAtEnd = kind_bit(ParamKind::Normal) | kind_bit(ParamKind::OneOrMore);
constexpr unsigned kSegmentKinds = kind_bit(ParamKind::OptionalSegment) | kind_bit(ParamKind::ZeroOrMoreSegment);

// Optional kinds: the value may also be empty before a parameter child.
constexpr bool may_be_empty_before_parameter(ParamKind kind) {
  return kind == ParamKind::Optional || kind == ParamKind::OptionalSegment;
}

}  // namespace turnout

#endif
