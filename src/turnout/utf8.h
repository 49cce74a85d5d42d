#ifndef TURNOUT_UTF8_H
#define TURNOUT_UTF8_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace turnout {

// Length of the well-formed UTF-8 sequence that starts at `pos`, or 0 when
// the bytes there do not form one (`pos` must be inside `text`).
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

bool is_valid_utf8(std::string_view text);

inline bool is_ascii(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::uint64_t seen = 0;
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, p + i, 8);
      seen |= chunk;
    }
    // The last eight bytes, overlapping what was read already.
    std::uint64_t chunk;
    std::memcpy(&chunk, p + n - 8, 8);
    seen |= chunk;
  } else if (n >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    seen = head | tail;
  } else {
    for (std::size_t i = 0; i < n; ++i) seen |= static_cast<unsigned char>(p[i]);
  }
  return (seen & 0x8080808080808080ULL) == 0;
}

// Decodes `text`, replacing each maximal ill-formed subpart by U+FFFD, and
// calls `emit(code_point)` for every resulting character.
template <typename Emit>
void decode_utf8_lossy(std::string_view text, Emit&& emit);

// Appends the UTF-8 encoding of `code_point` to `out`.
template <typename Out>
void encode_utf8(char32_t code_point, Out& out);

namespace detail {
// Length of the maximal ill-formed subpart at `pos` (at least 1): how many
// bytes one replacement character stands for.
std::size_t utf8_invalid_prefix(std::string_view text, std::size_t pos);
char32_t utf8_decode_at(std::string_view text, std::size_t pos, std::size_t length);
}  // namespace detail

template <typename Emit>
void decode_utf8_lossy(std::string_view text, Emit&& emit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t length = utf8_sequence_length(text, pos);
    if (length == 0) {
      emit(char32_t{0xFFFD});
      pos += detail::utf8_invalid_prefix(text, pos);
    } else {
      emit(detail::utf8_decode_at(text, pos, length));
      pos += length;
    }
  }
}

template <typename Out>
void encode_utf8(char32_t c, Out& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace turnout

#endif
