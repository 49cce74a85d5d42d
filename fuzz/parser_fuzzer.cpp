// Parses any bytes as a pattern and walks the tokens along the pattern: every
// byte belongs to exactly one token, in order; literal tokens are never empty
// and hold what the pattern says once escapes are resolved; unnamed parameters
// are numbered 1..n; each kind follows from its marker and the bytes around
// it. The glue template that path_params builds from the tokens keeps exactly
// the pattern's literal text between its fields, and valid UTF-8 stays valid
// in every token.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fuzz_input.h"
#include "turnout/parser.h"
#include "turnout/utf8.h"

namespace {

using turnout::ParamKind;

bool ends_name(char c) { return std::string_view("-./:\\~*+?").find(c) != std::string_view::npos; }
bool starts_token(char c) { return c == ':' || c == '*' || c == '+' || c == '\\'; }

// Whether a parameter whose marker or colon is at `marker` and whose text
// ends before `after` stands for a whole path segment.
bool whole_segment(std::string_view pattern, std::size_t marker, std::size_t after) {
  return marker != 0 && pattern[marker - 1] == '/' && (after == pattern.size() || pattern[after] == '/');
}

// The token's stretch of the pattern begins at `at`; returns where it ends.
// Appends the text that stretch stands for, read from the pattern, to
// `literal_text`.
std::size_t walk_literal(std::string_view pattern, std::size_t at, const std::string& bytes,
                         std::string& literal_text) {
  FUZZ_CHECK(!bytes.empty());
  FUZZ_CHECK(at < pattern.size());
  if (pattern[at] != '\\') {
    // Plain text runs up to the next marker or backslash.
    literal_text += pattern.substr(at, bytes.size());
    FUZZ_CHECK(pattern.compare(at, bytes.size(), bytes) == 0);
    for (char c : bytes) FUZZ_CHECK(!starts_token(c));
    const std::size_t end = at + bytes.size();
    FUZZ_CHECK(end == pattern.size() || starts_token(pattern[end]));
    return end;
  }
  if (at + 1 == pattern.size()) {
    literal_text += pattern[at];  // a trailing backslash stands for itself
    FUZZ_CHECK(bytes == "\\");
    return at + 1;
  }
  if (pattern[at + 1] == '\\') {
    // A doubled backslash: one literal backslash heading plain text.
    literal_text += pattern.substr(at + 1, bytes.size());
    FUZZ_CHECK(pattern.compare(at + 1, bytes.size(), bytes) == 0);
    for (std::size_t i = 1; i < bytes.size(); ++i) FUZZ_CHECK(!starts_token(bytes[i]));
    const std::size_t end = at + 1 + bytes.size();
    FUZZ_CHECK(end == pattern.size() || starts_token(pattern[end]));
    return end;
  }
  // Any other escaped character stands alone: one UTF-8 character, or one
  // byte that does not decode.
  std::size_t length = turnout::utf8_sequence_length(pattern, at + 1);
  if (length == 0) length = 1;
  literal_text += pattern.substr(at + 1, length);
  FUZZ_CHECK(bytes.size() == length && pattern.compare(at + 1, length, bytes) == 0);
  return at + 1 + length;
}

std::size_t walk_unnamed(std::string_view pattern, std::size_t at, const turnout::Index& index, ParamKind kind,
                         std::uint64_t& unnamed) {
  FUZZ_CHECK(at < pattern.size() && (pattern[at] == '*' || pattern[at] == '+'));
  FUZZ_CHECK(index.number == ++unnamed);
  FUZZ_CHECK(index.name == pattern[at] + std::to_string(unnamed));
  if (pattern[at] == '+') {
    FUZZ_CHECK(kind == ParamKind::OneOrMore);
  } else {
    FUZZ_CHECK(kind == (whole_segment(pattern, at, at + 1) ? ParamKind::ZeroOrMoreSegment : ParamKind::ZeroOrMore));
  }
  return at + 1;
}

std::size_t walk_named(std::string_view pattern, std::size_t at, const std::string& name, ParamKind kind) {
  FUZZ_CHECK(at < pattern.size() && pattern[at] == ':');
  FUZZ_CHECK(pattern.compare(at + 1, name.size(), name) == 0);
  for (char c : name) FUZZ_CHECK(!ends_name(c));
  std::size_t end = at + 1 + name.size();
  const char suffix = end < pattern.size() ? pattern[end] : '\0';
  if (suffix == '+' || suffix == '?' || suffix == '*') ++end;
  switch (suffix) {
    case '+': FUZZ_CHECK(kind == ParamKind::OneOrMore); break;
    case '?':
      FUZZ_CHECK(kind == (whole_segment(pattern, at, end) ? ParamKind::OptionalSegment : ParamKind::Optional));
      break;
    case '*':
      FUZZ_CHECK(kind == (whole_segment(pattern, at, end) ? ParamKind::ZeroOrMoreSegment : ParamKind::ZeroOrMore));
      break;
    default:
      // The name stops only at the end or at a character that ends names.
      FUZZ_CHECK(end == pattern.size() || ends_name(suffix));
      FUZZ_CHECK(kind == ParamKind::Normal);
  }
  return end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view pattern(reinterpret_cast<const char*>(data), size);
  const bool valid = turnout::is_valid_utf8(pattern);

  turnout::PatternParser parser(pattern);
  std::size_t at = 0;
  std::uint64_t unnamed = 0;
  std::string literal_text;                                 // from the pattern, escapes resolved
  std::string glue;                                         // as path_params builds it
  std::vector<std::pair<std::size_t, std::size_t>> fields;  // where its fields are
  std::size_t tokens = 0;
  while (std::optional<turnout::PatternToken> token = parser.next_token()) {
    FUZZ_CHECK(++tokens <= size);
    if (const turnout::String* text = std::get_if<turnout::String>(&*token)) {
      at = walk_literal(pattern, at, text->bytes, literal_text);
      if (valid) FUZZ_CHECK(turnout::is_valid_utf8(text->bytes));
      glue += text->bytes;
      continue;
    }
    const turnout::Parameter& parameter = std::get<turnout::Parameter>(*token);
    if (const turnout::Index* index = std::get_if<turnout::Index>(&parameter.name)) {
      at = walk_unnamed(pattern, at, *index, parameter.kind, unnamed);
    } else {
      at = walk_named(pattern, at, std::get<turnout::Named>(parameter.name).name, parameter.kind);
    }
    const std::string_view name = turnout::param_name_text(parameter.name);
    if (valid) FUZZ_CHECK(turnout::is_valid_utf8(name));
    fields.emplace_back(glue.size(), name.size() + 4);
    glue += "{`";
    glue += name;
    glue += "`}";
  }
  FUZZ_CHECK(at == pattern.size());
  FUZZ_CHECK(!parser.next_token());  // a finished parser stays finished
  std::string glue_literal;
  std::size_t from = 0;
  for (const auto& [start, length] : fields) {
    glue_literal.append(glue, from, start - from);
    from = start + length;
  }
  glue_literal.append(glue, from, std::string::npos);
  FUZZ_CHECK(glue_literal == literal_text);
  if (valid) FUZZ_CHECK(turnout::is_valid_utf8(glue));
  return 0;
}
