/*
 * Judges a percent-encoded path in one scan and rewrites text between its encoded and decoded
 * forms. The checking pass decodes each escape as it meets it and feeds the byte to two small
 * state machines, one for UTF-8 and one for dot pieces, so nothing is allocated. The append
 * functions add to the caller's string and keep what it already holds. Decoding reports no errors
 * of its own, so check_path has to run first. The only shared state is a pair of lookup tables
 * built at compile time.
 */
#include "url_path.h"

#include <vector>

namespace brindle::url {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The value of each byte as a hex digit, or -1.
struct HexDigits {
  signed char value[256] = {};
  constexpr HexDigits() {
    // Zero is a valid digit value, so the whole table is set to -1 before the digits are filled
    // in.
    for (int c = 0; c < 256; ++c) value[c] = -1;
    for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<signed char>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) value[c] = static_cast<signed char>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) value[c] = static_cast<signed char>(c - 'a' + 10);
  }
};
constexpr HexDigits kHexDigits;

// The decoded byte of the escape at `at`, or -1 when there is no complete one.
inline int escape_at(std::string_view text, std::size_t at) {
  // `at` must not exceed the text's size, or the unsigned subtraction would wrap round and let the
  // reads below run past the end.
  if (text.size() - at < 3) return -1;
  const int high = kHexDigits.value[static_cast<unsigned char>(text[at + 1])];
  const int low = kHexDigits.value[static_cast<unsigned char>(text[at + 2])];
  // A -1 from either digit sets the sign bit of the OR, so one test covers both. For "%2F" the
  // result is 2 * 16 + 15 = 47, a slash.
  return (high | low) < 0 ? -1 : high * 16 + low;
}

// UTF-8 checked one byte at a time, as escapes are decoded.
class Utf8Check {
 public:
  // Returns false at the first byte that cannot continue well-formed UTF-8. A lead byte sets how
  // many bytes must follow, and each accepted byte counts that down: E2 82 AC takes pending_
  // through 2, 1 and 0. A sequence cut short by the end of the text is not refused here, so the
  // caller must also ask complete() after the last byte.
  bool feed(unsigned char byte) {
    if (pending_ == 0) {
      if (byte < 0x80) return true;
      low_ = 0x80;
      high_ = 0xBF;
      if (byte >= 0xC2 && byte <= 0xDF) {
        pending_ = 1;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        pending_ = 2;
        // The narrowed ranges shut out overlong forms (after E0 and F0), surrogates (after ED) and
        // code points above U+10FFFF (after F4).
        if (byte == 0xE0) low_ = 0xA0;
        if (byte == 0xED) high_ = 0x9F;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        pending_ = 3;
        if (byte == 0xF0) low_ = 0x90;
        if (byte == 0xF4) high_ = 0x8F;
      } else {
        return false;
      }
      return true;
    }
    if (byte < low_ || byte > high_) return false;
    low_ = 0x80;
    high_ = 0xBF;
    --pending_;
    return true;
  }
  bool complete() const { return pending_ == 0; }

 private:
  int pending_ = 0;
  // The range of the next byte: only a sequence's second byte may be narrower.
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
};

// What the decoded piece since the last separator has been so far.
enum class Piece : unsigned char { Empty, Dot, DotDot, Other };

// A third dot gives Other, so "..." counts as an ordinary name.
Piece after(Piece piece, unsigned char byte) {
  if (byte != '.') return Piece::Other;
  switch (piece) {
    case Piece::Empty: return Piece::Dot;
    case Piece::Dot: return Piece::DotDot;
    default: return Piece::Other;
  }
}

bool is_dots(Piece piece) { return piece == Piece::Dot || piece == Piece::DotDot; }

// Bytes that ask for no check of their own: printable ASCII other than "%",
// ".", "/" and "\". Most of a path is made of them, so they are skipped in
// runs.
struct PlainBytes {
  bool plain[256] = {};
  constexpr PlainBytes() {
    for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '%' && c != '.' && c != '/' && c != '\\';
  }
};
constexpr PlainBytes kPlainBytes;

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool is_sub_delim_or_colon_at(unsigned char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@': return true;
    default: return false;
  }
}

// 1 for ".", 2 for "..", each dot as it is or as %2E; 0 for any other segment.
int dots_of(std::string_view segment) {
  int dots = 0;
  std::size_t i = 0;
  while (i < segment.size()) {
    if (segment[i] == '.') {
      ++i;
    } else if (escape_at(segment, i) == '.') {
      i += 3;
    } else {
      return 0;
    }
    if (++dots > 2) return 0;
  }
  return dots;
}

void append_escape(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

const char* problem_text(PathProblem problem) {
  switch (problem) {
    case PathProblem::None: return "";
    case PathProblem::NotAbsolute: return "the path does not begin with \"/\"";
    case PathProblem::ControlByte: return "the path holds a control character";
    case PathProblem::BadEscape: return "the path holds a bad percent-escape";
    case PathProblem::EncodedNul: return "the path holds an encoded NUL (%00)";
    case PathProblem::NotUtf8: return "the path does not decode to UTF-8";
    case PathProblem::DotSegment: return "the path holds a \".\" or \"..\" segment";
    case PathProblem::DotValue: return "a value in the path is \".\" or \"..\", or holds one between slashes";
  }
  // Reached only if the enum holds a value that is none of its enumerators.
  return "";
}

PathProblem check_path(std::string_view path) {
  if (path.empty() || path[0] != '/') return PathProblem::NotAbsolute;
  Utf8Check utf8;
  Piece piece = Piece::Empty;
  std::size_t i = 0;
  const std::size_t size = path.size();
  while (i < size) {
    // Runs are skipped only between characters. Inside an unfinished sequence, a plain byte must
    // reach feed() to be refused.
    if (utf8.complete()) {
      const std::size_t run = i;
      while (i < size && kPlainBytes.plain[static_cast<unsigned char>(path[i])]) ++i;
      if (i != run) piece = Piece::Other;
      if (i == size) break;
    }
    auto byte = static_cast<unsigned char>(path[i]);
    // Tested before decoding, so this concerns bytes that stand in the path as they are.
    if (byte < 0x20 || byte == 0x7F) return PathProblem::ControlByte;
    if (byte == '%') {
      const int decoded = escape_at(path, i);
      if (decoded < 0) return PathProblem::BadEscape;
      if (decoded == 0) return PathProblem::EncodedNul;
      byte = static_cast<unsigned char>(decoded);
      i += 3;
    } else {
      ++i;
    }
    if (!utf8.feed(byte)) return PathProblem::NotUtf8;
    // `byte` is the decoded value here, so "/a%2F..%2Fb" ends a piece at each %2F and is refused
    // for the ".." between them.
    if (byte == '/' || byte == '\\') {
      if (is_dots(piece)) return PathProblem::DotSegment;
      piece = Piece::Empty;
    } else {
      piece = after(piece, byte);
    }
  }
  if (!utf8.complete()) return PathProblem::NotUtf8;
  // The last piece has no separator after it, so "/a/.." is caught only here.
  if (is_dots(piece)) return PathProblem::DotSegment;
  return PathProblem::None;
}

bool has_dot_piece(std::string_view text) {
  // Without a dot there can be no dot piece, which spares most texts the scan.
  if (text.find('.') == std::string_view::npos) return false;
  Piece piece = Piece::Empty;
  for (char c : text) {
    if (c == '/' || c == '\\') {
      if (is_dots(piece)) return true;
      piece = Piece::Empty;
    } else {
      piece = after(piece, static_cast<unsigned char>(c));
    }
  }
  return is_dots(piece);
}

bool is_dot_segment(std::string_view segment) { return dots_of(segment) > 0; }

bool has_dot_segment(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (is_dot_segment(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

std::string remove_dot_segments(std::string_view path) {
  // The segments after the leading "/", each kept or dropped in turn; a path
  // whose last segment is a dot segment ends with "/".
  std::vector<std::string_view> kept;
  bool trailing_slash = false;
  // A path without a leading "/" is read from its first byte and still comes out with one: "a/b"
  // gives "/a/b".
  std::size_t start = path.empty() || path[0] != '/' ? 0 : 1;
  // `<=` lets the empty segment after a final "/" be visited and kept, so "/a/" keeps its slash.
  // The loop ends once start is size + 1.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    const bool last = end == path.size();
    const int dots = dots_of(segment);
    if (dots > 0) {
      // With nothing left to remove, ".." is simply dropped: "/../a" gives "/a".
      if (dots == 2 && !kept.empty()) kept.pop_back();
      trailing_slash = last;
    } else {
      kept.push_back(segment);
    }
    start = end + 1;
  }
  std::string out = "/";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // "/a/b/.." gives "/a/". When no segment is left, out is already "/" and a second slash would be
  // wrong.
  if (trailing_slash && !kept.empty()) out += '/';
  return out;
}

bool cuts_character(std::string_view text) {
  const auto continues = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  if (text.empty()) return false;
  if (continues(0)) return true;
  // The last character's first byte is at most three bytes back.
  std::size_t lead = text.size() - 1;
  while (lead > 0 && text.size() - lead < 4 && continues(lead)) --lead;
  const auto first = static_cast<unsigned char>(text[lead]);
  // The lead byte tells how long the character should be. A text ending in a lone C3 needs two
  // bytes but has one, so it is reported as cut.
  const std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
  return lead + length != text.size();
}

void append_decoded(std::string& out, std::string_view raw) {
  // Decoding only shortens: written in place into room for the whole.
  const std::size_t start = out.size();
  // This may reallocate, so `raw` must not view `out`'s own buffer.
  out.resize(start + raw.size());
  char* to = out.data() + start;
  std::size_t i = 0;
  while (i < raw.size()) {
    // A "%" without two hex digits after it is copied as it stands.
    const int decoded = raw[i] == '%' ? escape_at(raw, i) : -1;
    if (decoded < 0) {
      *to++ = raw[i++];
    } else {
      *to++ = static_cast<char>(decoded);
      i += 3;
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
}

void append_encoded(std::string& out, std::string_view value, bool keep_slash, int also) {
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    // `c` is never negative, so an `also` of -1 matches no byte. "/" answers to keep_slash alone.
    const bool stays = (is_unreserved(c) || is_sub_delim_or_colon_at(c) || (c == '/' && keep_slash)) &&
                       (static_cast<int>(c) != also || c == '/');
    if (stays) {
      out += ch;
    } else {
      append_escape(out, c);
    }
  }
}

void append_location(std::string& out, std::string_view path) {
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
      case '<':
      case '>':
      case '\\':
      case '^':
      case '`':
      case '{':
      case '|':
      case '}': append_escape(out, c); break;
      default:
        // "%" falls through to here and is kept, so existing escapes are not encoded twice: "/a
        // b%20c" becomes "/a%20b%20c".
        if (c <= 0x20 || c >= 0x7F) {
          append_escape(out, c);
        } else {
          out += ch;
        }
    }
  }
}

}  // namespace brindle::url
