#ifndef TURNOUT_PARSER_H
#define TURNOUT_PARSER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace turnout {

// What a parameter matches. The numbers order parameter children in the tree
// and therefore the priority of lookup.
enum class ParamKind : std::uint8_t {
  Normal = 0,
  Optional = 1,
  OptionalSegment = 2,
  OneOrMore = 3,
  ZeroOrMore = 4,
  ZeroOrMoreSegment = 5,
};

constexpr int kParamKindCount = 6;

const char* param_kind_name(ParamKind kind);

// An unnamed parameter (`*` or `+`): numbered from 1 over the unnamed
// parameters of its pattern, named by its marker and that number ("*1").
struct Index {
  std::uint64_t number;
  std::string name;
};

// A named parameter: the text written after the colon, possibly empty.
struct Named {
  std::string name;
};

using ParamName = std::variant<Index, Named>;

// Literal text; never empty.
struct String {
  std::string bytes;
};

struct Parameter {
  ParamName name;
  ParamKind kind;
};

using PatternToken = std::variant<String, Parameter>;
using PatternTokens = std::vector<PatternToken>;

// The text by which a parameter is known: "*1" for an Index, the written name
// for a Named one.
std::string_view param_name_text(const ParamName& name);

// One parse of one pattern. The pattern must outlive the parser.
class PatternParser {
 public:
  explicit PatternParser(std::string_view pattern) : pattern_(pattern) {}

  // The next token, or nothing once the pattern is used up (and ever after).
  std::optional<PatternToken> next_token();

 private:
  PatternToken unnamed_parameter(std::size_t at);
  PatternToken named_parameter(std::size_t colon);
  PatternToken literal(std::size_t start);

  std::string_view pattern_;
  // Offset of the next character not taken; literal text always begins there.
  std::size_t cursor_ = 0;
  std::uint64_t unnamed_count_ = 0;
};

// Every text is a pattern: parsing never fails.
PatternTokens parse_pattern(std::string_view pattern);

}  // namespace turnout

#endif
