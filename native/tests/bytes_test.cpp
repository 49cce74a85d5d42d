// The word-at-a-time byte helpers against plain loops, at every length and
// place around the word boundaries where their loads overlap or stop short.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "turnout/bytes.h"

namespace {

std::size_t slash_by_loop(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '/') return i;
  }
  return s.size();
}

TEST(Bytes, FindSlashAgreesWithALoopAtEveryLengthAndPlace) {
  // Bytes next to "/" in value ("." and "0") and with the high bit set, which
  // a careless word trick takes for a match; a buffer longer than the text,
  // so that reading past the end would show as a wrong answer.
  for (const char filler : {'.', '0', '\xaf', '\x01'}) {
    for (std::size_t n = 0; n <= 24; ++n) {
      for (std::size_t place = 0; place <= n; ++place) {
        std::string buffer(n, filler);
        if (place < n) buffer[place] = '/';
        const std::string text = buffer;
        buffer += "////////";
        SCOPED_TRACE("length " + std::to_string(n) + ", slash at " + std::to_string(place));
        EXPECT_EQ(turnout::find_slash(buffer.data(), n), slash_by_loop(text));
      }
    }
  }
  // A second "/" later does not hide the first.
  const std::string two = "abcdefghij/klmnop/q";
  EXPECT_EQ(turnout::find_slash(two.data(), two.size()), 10u);
}

}  // namespace
