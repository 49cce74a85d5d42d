// The word-at-a-time byte helpers against plain loops, at every length and
// place around the word boundaries where their loads overlap or stop short.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "turnout/bytes.h"

namespace {

std::size_t slash_by_loop(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '/') return i;
  }
  return s.size();
}

TEST(Bytes, WordsHoldTheFirstByteLowestOnAnyMachine) {
  // Every search counts bytes from a word's low end, so a word must read the
  // same on big-endian machines as on little-endian ones.
  const char bytes[] = "\x01\x02\x03\x04\x05\x06\x07\x08";
  EXPECT_EQ(turnout::load_u64(bytes), 0x0807060504030201u);
  EXPECT_EQ(turnout::load_u32(bytes), 0x04030201u);
  for (std::size_t n = 0; n <= 8; ++n) {
    SCOPED_TRACE("length " + std::to_string(n));
    const std::uint64_t low = n == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
    EXPECT_EQ(turnout::load_up_to_8(bytes, n), 0x0807060504030201u & low);
    if (n < 8) {
      EXPECT_EQ(turnout::first_equal_byte(turnout::load_u64(bytes), bytes[n], 8), n);
    }
  }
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
