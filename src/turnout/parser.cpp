/*
 * Splits a pattern into literal and parameter tokens in one pass from left to right. The byte at
 * the shared cursor picks the reader, and each reader leaves the cursor just past what it took, so
 * the calls must run in order. No input is rejected: a marker or backslash with nothing after it
 * still gives a token. Whether a parameter fills a whole segment is judged from the raw bytes on
 * either side of it.
 */
#include "turnout/parser.h"

#include "turnout/utf8.h"

namespace turnout {
namespace {

// Bytes from 0x80 up are not listed, so a name may hold UTF-8 text. A backslash ends a name
// without being a suffix: ":a\b" is the parameter "a", then the literal "b".
bool ends_name(char c) {
  switch (c) {
    case '-':
    case '.':
    case '/':
    case ':':
    case '\\':
    case '~':
    case '*':
    case '+':
    case '?': return true;
    default: return false;
  }
}

}  // namespace

const char* param_kind_name(ParamKind kind) {
  switch (kind) {
    case ParamKind::Normal: return "Normal";
    case ParamKind::Optional: return "Optional";
    case ParamKind::OptionalSegment: return "OptionalSegment";
    case ParamKind::OneOrMore: return "OneOrMore";
    case ParamKind::ZeroOrMore: return "ZeroOrMore";
    case ParamKind::ZeroOrMoreSegment: return "ZeroOrMoreSegment";
  }
  return "";
}

// The view points into `name` and is good only while that lives unchanged.
std::string_view param_name_text(const ParamName& name) {
  if (const Index* index = std::get_if<Index>(&name)) return index->name;
  return std::get<Named>(name).name;
}

std::optional<PatternToken> PatternParser::next_token() {
  if (cursor_ >= pattern_.size()) return std::nullopt;
  switch (pattern_[cursor_]) {
    case '*':
    case '+': return unnamed_parameter(cursor_);
    case ':': return named_parameter(cursor_);
    default: return literal(cursor_);
  }
}

PatternToken PatternParser::unnamed_parameter(std::size_t at) {
  char marker = pattern_[at];
  cursor_ = at + 1;
  // Both markers share the count, raised before use: "*+" gives "*1" and "+2".
  ++unnamed_count_;
  ParamKind kind = ParamKind::OneOrMore;
  if (marker == '*') {
    bool after_slash = at != 0 && pattern_[at - 1] == '/';
    bool before_slash = cursor_ == pattern_.size() || pattern_[cursor_] == '/';
    kind = after_slash && before_slash ? ParamKind::ZeroOrMoreSegment : ParamKind::ZeroOrMore;
  }
  std::string name(1, marker);
  name += std::to_string(unnamed_count_);
  return Parameter{Index{unnamed_count_, std::move(name)}, kind};
}

PatternToken PatternParser::named_parameter(std::size_t colon) {
  std::size_t name_end = colon + 1;
  while (name_end < pattern_.size() && !ends_name(pattern_[name_end])) ++name_end;
  std::string name(pattern_.substr(colon + 1, name_end - colon - 1));
  cursor_ = name_end;

  ParamKind kind = ParamKind::Normal;
  if (cursor_ < pattern_.size()) {
    char suffix = pattern_[cursor_];
    if (suffix == '+' || suffix == '?' || suffix == '*') {
      ++cursor_;
      // Looks past the suffix: "/:a?/b" is OptionalSegment, "/:a?b" Optional.
      bool whole_segment =
          colon != 0 && pattern_[colon - 1] == '/' && (cursor_ == pattern_.size() || pattern_[cursor_] == '/');
      if (suffix == '+') {
        kind = ParamKind::OneOrMore;
      } else if (suffix == '?') {
        kind = whole_segment ? ParamKind::OptionalSegment : ParamKind::Optional;
      } else {
        kind = whole_segment ? ParamKind::ZeroOrMoreSegment : ParamKind::ZeroOrMore;
      }
    }
  }
  return Parameter{Named{std::move(name)}, kind};
}

PatternToken PatternParser::literal(std::size_t start) {
  std::size_t pos = start;
  const std::size_t size = pattern_.size();
  while (pos < size) {
    char c = pattern_[pos];
    if (c == ':' || c == '*' || c == '+') break;
    if (c == '\\') {
      // Leaves the backslash for the next call, so "a\:b" gives "a", ":" and "b".
      if (pos > start) break;
      // The token starts with a backslash: an escape.
      ++pos;
      if (pos == size) {
        cursor_ = pos;
        return String{std::string(1, '\\')};
      }
      if (pattern_[pos] == '\\') {
        // A doubled backslash stands for one and heads the literal text that follows.
        start = pos;
        ++pos;
        continue;
      }
      std::size_t length = utf8_sequence_length(pattern_, pos);
      // Keeps the cursor moving, as a length of zero would give an empty token.
      if (length == 0) length = 1;  // a byte that does not decode is a character of its own
      cursor_ = pos + length;
      return String{std::string(pattern_.substr(pos, length))};
    }
    ++pos;
  }
  cursor_ = pos;
  return String{std::string(pattern_.substr(start, pos - start))};
}

PatternTokens parse_pattern(std::string_view pattern) {
  PatternTokens tokens;
  PatternParser parser(pattern);
  while (std::optional<PatternToken> token = parser.next_token()) {
    tokens.push_back(std::move(*token));
  }
  return tokens;
}

}  // namespace turnout
