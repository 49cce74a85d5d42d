#include "turnout/utf8.h"

#include <cstring>

namespace turnout {
namespace {

struct SequenceScan {
  std::size_t expected;  // bytes a sequence with this lead byte needs; 0 for a bad lead
  std::size_t matched;   // bytes that conform, counted from the lead byte
};

// Walks the sequence at `pos` along the table of well-formed byte sequences,
// stopping at the first byte that does not fit or at the end of the text.
SequenceScan scan_sequence(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) return {1, 1};
  std::size_t expected;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    expected = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    expected = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    expected = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0, 1};
  }
  std::size_t matched = 1;
  while (matched < expected && pos + matched < text.size()) {
    unsigned char next = byte(pos + matched);
    // Only the second byte has a narrowed range.
    if (matched == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) break;
    ++matched;
  }
  return {expected, matched};
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
  SequenceScan scan = scan_sequence(text, pos);
  return scan.matched == scan.expected ? scan.expected : 0;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  const std::size_t size = text.size();
  while (pos < size) {
    // ASCII runs are the common case; skip eight bytes at a time.
    while (pos + 8 <= size) {
      unsigned long long chunk;
      std::memcpy(&chunk, text.data() + pos, 8);
      if ((chunk & 0x8080808080808080ULL) != 0) break;
      pos += 8;
    }
    if (pos >= size) break;
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t length = utf8_sequence_length(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

namespace detail {

std::size_t utf8_invalid_prefix(std::string_view text, std::size_t pos) { return scan_sequence(text, pos).matched; }

char32_t utf8_decode_at(std::string_view text, std::size_t pos, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i])); };
  switch (length) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

}  // namespace detail
}  // namespace turnout
