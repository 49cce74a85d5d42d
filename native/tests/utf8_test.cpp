// Bytes that are not valid UTF-8 reach the engine from R unchanged; they are
// read within bounds and never make it fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "turnout/lib.h"
#include "turnout/render.h"
#include "turnout/utf8.h"

namespace {

struct Utf8Case {
  std::string bytes;
  bool valid;
  std::string lossy;  // decoded, with U+FFFD per maximal ill-formed subpart
};

TEST(Utf8, ValidationAndReplacementFollowMaximalSubparts) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<Utf8Case> cases = {
      {"", true, ""},
      {"plain ascii /a/b", true, "plain ascii /a/b"},
      {"\xC3\xA9", true, "\xC3\xA9"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"\xEF\xBF\xBF", true, "\xEF\xBF\xBF"},
      {"\xC3", false, fffd},                                   // truncated at the end
      {"\xC3x", false, fffd + "x"},                            // truncated before ASCII
      {"\xE2\x82", false, fffd},                               // one subpart of two bytes
      {"\xF0\x9F\x98", false, fffd},                           // one subpart of three bytes
      {"\x80\xBF", false, fffd + fffd},                        // lone continuation bytes
      {"\xC0\xAF", false, fffd + fffd},                        // overlong lead byte
      {"\xE0\x80\x80", false, fffd + fffd + fffd},             // overlong three-byte form
      {"\xED\xA0\x80", false, fffd + fffd + fffd},             // surrogate
      {"\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xF5\xFF", false, fffd + fffd},
      {"a\xC3\xA9\xA9z", false, "a\xC3\xA9" + fffd + "z"},
  };
  for (const Utf8Case& c : cases) {
    EXPECT_EQ(turnout::is_valid_utf8(c.bytes), c.valid) << c.bytes;
    std::string decoded;
    turnout::decode_utf8_lossy(c.bytes, [&](char32_t cp) { turnout::encode_utf8(cp, decoded); });
    EXPECT_EQ(decoded, c.lossy) << c.bytes;
  }
}

TEST(Utf8, AnEscapedByteThatDoesNotDecodeStandsAlone) {
  // A backslash takes the next character; a byte that does not decode counts as one.
  turnout::PatternTokens tokens = turnout::parse_pattern("/\\\xC3\xA9x\\\xFFy\\\xE2\x82");
  std::vector<std::string> texts;
  for (const auto& token : tokens) texts.push_back(std::get<turnout::String>(token).bytes);
  EXPECT_EQ(texts, (std::vector<std::string>{"/", "\xC3\xA9", "x", "\xFF", "y", "\xE2", "\x82"}));
}

TEST(Utf8, InvalidCapturesAndNamesAreLeftOutOfTheParams) {
  turnout::Turnout table;
  table.insert("/:a/:\xFF/:c", "v");
  auto match = table.find("/\xC3/x/\xC3\xA9");
  ASSERT_TRUE(match.has_value());
  ASSERT_EQ(match->captured.size(), 3u);
  EXPECT_FALSE(match->captured[0].has_value());
  EXPECT_EQ(match->captured[1].value(), "x");
  turnout::Params params = match->params();
  // "a" has an invalid value, the second name is invalid: only "c" is left.
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].name, "c");
  EXPECT_EQ(params[0].value, "\xC3\xA9");
}

TEST(Utf8, ValuesAndKeysRenderAsValidUtf8) {
  turnout::Turnout table;
  table.insert("/\xFF\xC3", "id\xE2\x82");
  std::string text = table.debug_text();
  EXPECT_TRUE(turnout::is_valid_utf8(text));
  EXPECT_NE(text.find("(\"id\xEF\xBF\xBD\""), std::string::npos) << text;
  EXPECT_NE(text.find("\n/\xEF\xBF\xBD\xEF\xBF\xBD \xE2\x80\xA2"
                      "0\n"),
            std::string::npos)
      << text;
}

TEST(Utf8, QuotingEscapesWhatDoesNotPrint) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x\"y\\z\n\t", "\"x\\\"y\\\\z\\n\\t\""},
      {std::string("\0\r'", 3), "\"\\0\\r'\""},
      {"\x7F\xC2\xA0 \xE2\x80\x8B", "\"\\u{7f}\\u{a0} \\u{200b}\""},      // control, no-break space, format
      {"e\xCC\x81", "\"e\\u{301}\""},                                     // a combining accent extends a grapheme
      {"\xEE\x80\x80\xF0\x9F\x98\x80", "\"\\u{e000}\xF0\x9F\x98\x80\""},  // private use; an emoji prints
      {"\xCD\xB8", "\"\\u{378}\""},                                       // unassigned
  };
  for (const auto& [value, quoted] : cases) EXPECT_EQ(turnout::quote_text(value), quoted);
}

}  // namespace
