#ifndef TURNOUT_BYTES_H
#define TURNOUT_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace turnout {

// Words hold bytes in the order of memory, the first byte lowest, on any
// machine: the searches below count bytes from a word's low end.
inline std::uint64_t load_u64(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

inline std::uint32_t load_u32(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap32(word);
#endif
  return word;
}

// Keys and paths are mostly short: comparing them in place, a word at a
// time with overlapping loads at the end, beats a call to memcmp.
inline bool same_bytes(const char* a, const char* b, std::size_t n) {
  if (n >= 8) {
    if (n > 64) return std::memcmp(a, b, n) == 0;
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      if (load_u64(a + i) != load_u64(b + i)) return false;
    }
    return load_u64(a + n - 8) == load_u64(b + n - 8);
  }
  if (n >= 4) return load_u32(a) == load_u32(b) && load_u32(a + n - 4) == load_u32(b + n - 4);
  if (n == 0) return true;
  return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
}

// Up to eight bytes from `p` in one word, the first byte lowest; the bytes
// above `n` are zero.
inline std::uint64_t load_up_to_8(const char* p, std::size_t n) {
  if (n >= 4) {
    const std::uint64_t low = load_u32(p);
    const std::uint64_t high = load_u32(p + n - 4);
    return low | high << (8 * (n - 4));
  }
  if (n == 0) return 0;
  // The first, middle and last byte cover one to three bytes.
  const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
  return byte(0) | byte(n / 2) | byte(n - 1);
}

// The high bit of each byte of `word` equal to `byte`, exact up to the lowest
// hit: a borrow can only raise a false hit above a true one.
inline std::uint64_t equal_byte_bits(std::uint64_t word, unsigned char byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  const std::uint64_t x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & (kOnes << 7);
}

// The index of the first byte equal to `byte` in a word of `n` bytes (the
// first lowest), or 8 when there is none.
inline unsigned first_equal_byte(std::uint64_t word, unsigned char byte, std::size_t n) {
  std::uint64_t hits = equal_byte_bits(word, byte);
  if (n < 8) hits &= (std::uint64_t{1} << (8 * n)) - 1;
  return hits == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(hits)) / 8;
}

// The index of the first "/" among the `n` bytes at `p`, or `n` when there is
// none. Path segments are short: a word at a time in place costs less than
// a call to memchr.
inline std::size_t find_slash(const char* p, std::size_t n) {
  if (n < 8) {
    const unsigned i = first_equal_byte(load_up_to_8(p, n), '/', 8);
    return i < n ? i : n;
  }
  std::size_t at = 0;
  for (; at + 8 <= n; at += 8) {
    const unsigned i = first_equal_byte(load_u64(p + at), '/', 8);
    if (i < 8) return at + i;
  }
  if (at == n) return n;
  // The last word overlaps bytes already seen to hold no "/".
  const unsigned i = first_equal_byte(load_u64(p + n - 8), '/', 8);
  return i < 8 ? n - 8 + i : n;
}

// The index of the first byte among the `n` bytes at `p` that is `byte` or
// "/", or `n` when there is none: where a segment's scan for a byte stops.
inline std::size_t find_byte_or_slash(const char* p, std::size_t n, unsigned char byte) {
  std::size_t at = 0;
  for (; at + 8 <= n; at += 8) {
    const std::uint64_t word = load_u64(p + at);
    const std::uint64_t hits = equal_byte_bits(word, byte) | equal_byte_bits(word, '/');
    if (hits != 0) return at + static_cast<unsigned>(__builtin_ctzll(hits)) / 8;
  }
  for (; at < n; ++at) {
    if (static_cast<unsigned char>(p[at]) == byte || p[at] == '/') return at;
  }
  return n;
}

}  // namespace turnout

#endif
