// A token sequence written back as pattern text parses into the same tokens.
#include "turnout/pattern_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "turnout/parser.h"

namespace {

// Every field of every token, so that two sequences compare as text.
std::string describe(const turnout::PatternTokens& tokens) {
  std::string out;
  for (const turnout::PatternToken& token : tokens) {
    if (const auto* text = std::get_if<turnout::String>(&token)) {
      out += "S(" + text->bytes + ")";
      continue;
    }
    const auto& parameter = std::get<turnout::Parameter>(token);
    if (const auto* index = std::get_if<turnout::Index>(&parameter.name)) {
      out += "I(" + std::to_string(index->number) + "," + index->name + ",";
    } else {
      out += "N(" + std::get<turnout::Named>(parameter.name).name + ",";
    }
    out += std::string(turnout::param_kind_name(parameter.kind)) + ")";
  }
  return out;
}

void expect_round_trip(const std::string& pattern) {
  const turnout::PatternTokens tokens = turnout::parse_pattern(pattern);
  const std::string written = turnout::pattern_text(tokens);
  EXPECT_EQ(describe(turnout::parse_pattern(written)), describe(tokens))
      << "pattern \"" << pattern << "\" written as \"" << written << "\"";
}

TEST(PatternText, WritesPatternsAsTheyAreWrittenAndEscapesWhereTheParserNeedsIt) {
  const struct {
    const char* pattern;
    const char* written;
  } cases[] = {
      {"", ""},
      {"/users/:id", "/users/:id"},
      {"/users/:user/assets/*", "/users/:user/assets/*"},
      {"/a\\:b?c", "/a\\:b?c"},
      {"/\\*x\\+", "/\\*x\\+"},
      {"/a\\\\b", "/a\\\\b"},
      {"/tail\\", "/tail\\\\"},
      // A ? right after a name would be its suffix; a letter, part of the name.
      {"/:a\\?", "/:a\\?"},
      {"/:a\\b", "/:a\\b"},
      {"/:a??", "/:a??"},
      // A / escaped after :a? keeps it from forming a whole segment.
      {"/:a?\\/x", "/:a?\\/x"},
      {"/:a?/x", "/:a?/x"},
      {"/*\\/x", "/*\\/x"},
      // Escapes of ordinary characters split the text; the writing keeps the split.
      {"\\a\\b\\c", "a\\bc"},
      {"/\\xyz", "/\\xyz"},
      {"\\\\\\a", "\\\\\\a"},
      {"/:", "/:"},
      {"/:a:b", "/:a:b"},
      {"/:a?*", "/:a?*"},
      {"/**", "/**"},
      {"/*/:a+/+", "/*/:a+/+"},
      {"/caf\xC3\xA9/:cl\xC3\xA9", "/caf\xC3\xA9/:cl\xC3\xA9"},
      {"/\\\xC3\xA9\\:", "/\\\xC3\xA9\\:"},
      {"/\xFF:\xFE", "/\xFF:\xFE"},
      // Two escaped bytes that would decode as one character if the second
      // stood as it is.
      {"/-\\\xC3\\\xA9", "/-\\\xC3\\\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(turnout::pattern_text(turnout::parse_pattern(c.pattern)), c.written) << c.pattern;
    expect_round_trip(c.pattern);
  }
}

// Characters that mean something to the parser, ordinary ones, a character of
// two bytes, and bytes that are not UTF-8 (a lone lead byte, a lone
// continuation byte).
const std::vector<std::string> kPieces = {"/", ":", "*", "+",        "?",    "\\",  "a",
                                          "-", ".", "~", "\xC3\xA9", "\xC3", "\xA9"};

TEST(PatternText, EveryShortPatternComesBack) {
  // Every pattern of up to four pieces: about 31,000.
  std::vector<std::string> patterns{""};
  std::size_t from = 0;
  for (int length = 1; length <= 4; ++length) {
    const std::size_t to = patterns.size();
    for (std::size_t i = from; i < to; ++i) {
      for (const std::string& piece : kPieces) patterns.push_back(patterns[i] + piece);
    }
    from = to;
  }
  for (const std::string& pattern : patterns) expect_round_trip(pattern);
}

TEST(PatternText, RandomLongerPatternsComeBack) {
  std::mt19937 rng(22);
  for (int n = 0; n < 100000; ++n) {
    std::string pattern;
    for (int i = static_cast<int>(rng() % 16); i > 0; --i) pattern += kPieces[rng() % kPieces.size()];
    expect_round_trip(pattern);
    if (HasFailure()) return;
  }
}

}  // namespace
