// URL paths as a server receives them, still percent-encoded: the checks a
// path must pass before it is routed, the decoding of the values a route
// captures and the encoding of values into a path. Plain C++: nothing here
// knows R or routes.
#ifndef BRINDLE_URL_PATH_H
#define BRINDLE_URL_PATH_H

#include <string>
#include <string_view>

namespace brindle::url {

// Why a path cannot be served (an HTTP 400), or None.
enum class PathProblem : unsigned char {
  None,
  NotAbsolute,
  ControlByte,
  BadEscape,
  EncodedNul,
  NotUtf8,
  DotSegment,
  // A route's value that is "." or "..", or holds one between slashes.
  DotValue
};

// The problem in a few words, for a client or a log.
const char* problem_text(PathProblem problem);

// The first problem of `path`, in one pass: it must begin with "/", hold no
// control byte, only complete escapes ("%" and two hex digits), and decode to
// UTF-8 without NUL in which no piece between two slashes or backslashes is
// "." or "..". An encoded slash counts, so that a value cannot smuggle a dot
// segment past a handler that joins it to a directory.
PathProblem check_path(std::string_view path);

// Whether a decoded text has "." or ".." as a piece between slashes or
// backslashes, or as the whole of it.
bool has_dot_piece(std::string_view text);

// Whether a segment is "." or "..", each dot written as it is or as %2E.
bool is_dot_segment(std::string_view segment);
bool has_dot_segment(std::string_view path);

// RFC 3986's remove_dot_segments, with segments told by is_dot_segment.
std::string remove_dot_segments(std::string_view path);

// Whether `text` holds an escape at all.
inline bool has_escape(std::string_view text) { return text.find('%') != std::string_view::npos; }

// Whether a piece of UTF-8 text begins or ends inside a character. A piece
// of a path that check_path passed, cut where no escape is, decodes to UTF-8
// unless it does.
bool cuts_character(std::string_view text);

// Appends `raw` decoded; its escapes must be complete (check_path).
void append_decoded(std::string& out, std::string_view raw);

// Appends `value` percent-encoded for a path: unreserved characters,
// sub-delimiters, ":" and "@" stay, and so does "/" when `keep_slash`; every
// other byte, and `also` (a byte, or -1 for none), becomes an escape.
void append_encoded(std::string& out, std::string_view value, bool keep_slash, int also);

// Appends `path` as a redirect's location: a byte a URI may not hold as it
// stands (a space, a non-ASCII byte, a backslash, ...) becomes an escape.
void append_location(std::string& out, std::string_view path);

}  // namespace brindle::url

#endif
