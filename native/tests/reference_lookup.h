// A second, deliberately plain lookup: recursive, step by step as the lookup
// rules are written, with none of the engine's shortcuts (no explicit stack,
// no narrowed scans, no skipped retries). Tests compare the engine with it.
#ifndef TURNOUT_TESTS_REFERENCE_LOOKUP_H
#define TURNOUT_TESTS_REFERENCE_LOOKUP_H

#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "turnout/lookup.h"
#include "turnout/node.h"

namespace reference {

using turnout::Capture;
using turnout::Node;
using turnout::ParamKind;

// Searches depth first and backtracks: each node tries its branches in a fixed order, and the
// first success ends the whole search, so that order decides which route wins. `rest` is the path
// still to read; `start` only feeds the captures and never changes whether a node matches. An
// object serves one run, since captures_ and failed_ are not cleared, and the nodes and the path's
// bytes must stay in place meanwhile.
class Lookup {
 public:
  // With `remember_failures`, a (node, rest) that failed once fails at once
  // after: the same outcome, in time for paths of hundreds of bytes.
  explicit Lookup(std::string_view path, bool remember_failures = false)
      : path_(path), remember_failures_(remember_failures) {}

  std::optional<std::size_t> run(const Node& root) { return find(root, 0, path_); }
  const std::vector<Capture>& captures() const { return captures_; }

 private:
  using Result = std::optional<std::size_t>;

  static bool skipped_when_used_up(ParamKind k) { return k == ParamKind::Normal || k == ParamKind::OneOrMore; }
  static bool segment_kind(ParamKind k) { return k == ParamKind::OptionalSegment || k == ParamKind::ZeroOrMoreSegment; }
  // Looks at the last literal child alone, so it relies on the node keeping a "/" child at the end
  // of its literals.
  static const Node* slash_child(const Node& n) {
    if (!n.literals.empty() && n.literals.back().key()[0] == '/') return &n.literals.back();
    return nullptr;
  }
  static std::optional<std::size_t> route_of(const Node& n) {
    if (n.has_route()) return n.route();
    return std::nullopt;
  }
  static bool no_children(const Node& n) { return n.literals.empty() && n.parameters().empty(); }

  // Called on the way back from a success, so the deepest parameter is recorded first and
  // captures_ ends up in reverse path order.
  Result succeed(Result r, std::size_t a, std::size_t b) {
    captures_.push_back(Capture{a, b});
    return r;
  }

  Result find(const Node& n, std::size_t start, std::string_view rest) {
    if (!remember_failures_) return find_once(n, start, rest);
    // Keyed by where the rest begins, not by `start`: the segment step passes
    // the parameter's start along with the rest after its value.
    const std::size_t at = rest.empty() ? path_.size() : static_cast<std::size_t>(rest.data() - path_.data());
    if (failed_.count({&n, at}) != 0) return std::nullopt;
    Result r = find_once(n, start, rest);
    if (!r) failed_.insert({&n, at});
    return r;
  }

  Result find_once(const Node& n, std::size_t start, std::string_view rest) {
    if (!n.is_param) return find_literal(n, start, rest);
    switch (n.kind) {
      case ParamKind::Normal:
      case ParamKind::Optional:
      case ParamKind::OptionalSegment: return find_single(n, start, rest);
      default: return find_repeat(n, start, rest);
    }
  }

  Result find_literal(const Node& n, std::size_t start, std::string_view rest) {
    const std::string_view key = n.key();
    if (rest.size() >= key.size() && rest.substr(0, key.size()) == key) {
      start += key.size();
      rest.remove_prefix(key.size());
      // A route that ends here wins over parameter children that could match the empty rest.
      if (rest.empty() && n.has_route()) return n.route();
      if (!rest.empty() && !n.literals.empty()) {
        for (const Node& child : n.literals) {
          if (child.key()[0] == rest[0]) {
            if (Result r = find(child, start, rest)) return r;
            // Siblings differ in their first byte, so no other literal child can fit; the
            // parameters come next.
            break;
          }
        }
      }
      for (const Node& child : n.parameters()) {
        if (rest.empty() && skipped_when_used_up(child.kind)) continue;
        if (Result r = find(child, start, rest)) return r;
      }
      return std::nullopt;
    }
    // A whole segment may be absent along with its slash. A node whose entire key is "/" can
    // therefore be passed over, its segment children getting `start` and `rest` unchanged.
    if (key == "/") {
      for (const Node& child : n.parameters()) {
        if (!segment_kind(child.kind)) continue;
        if (Result r = find(child, start, rest)) return r;
      }
    }
    return std::nullopt;
  }

  // Where the rest holds a slash, find_single has already tried the "/" child on this same tail
  // and failed, so success here means an empty tail. The value then runs to the path's end, which
  // is why start + m fits.
  Result segment_step(const Node& n, std::size_t start, std::string_view tail, std::size_t m) {
    if (n.kind != ParamKind::OptionalSegment) return std::nullopt;
    if (const Node* s = slash_child(n)) {
      if (Result r = find(*s, start, tail)) return succeed(r, start, start + m);
    }
    return std::nullopt;
  }

  Result find_single(const Node& n, std::size_t start, std::string_view rest) {
    const std::size_t m = rest.size();
    if (m == 0) {
      if (n.kind == ParamKind::Normal) return std::nullopt;
      if (no_children(n)) return n.has_route() ? succeed(route_of(n), start, start) : std::nullopt;
      for (const Node& p : n.parameters()) {
        if (skipped_when_used_up(p.kind)) continue;
        if (Result r = find(p, start, rest)) return succeed(r, start, start);
      }
      if (n.has_route()) return succeed(route_of(n), start, start);
      // This empty view has no data pointer into the path; find places any empty rest at
      // path_.size().
      return segment_step(n, start, std::string_view(), m);
    }
    std::size_t slash = rest.find('/');
    // The slash itself is included because a literal child may begin with it. For rest "ab/c" last
    // is 2, so a child "/c" matches there and the value is "ab".
    std::size_t last = slash == std::string_view::npos ? m - 1 : slash;
    for (const Node& c : n.literals) {
      // Shortest value first, from zero bytes, so even a Normal parameter may be empty when the
      // rest begins with the child's text.
      for (std::size_t i = 0; i <= last; ++i) {
        if (rest[i] != c.key()[0]) continue;
        if (Result r = find(c, start + i, rest.substr(i))) return succeed(r, start, start + i);
      }
    }
    // Directly before another parameter, this one takes exactly one byte.
    for (const Node& p : n.parameters()) {
      if (m == 1 && skipped_when_used_up(p.kind)) continue;
      if (Result r = find(p, start + 1, rest.substr(1))) return succeed(r, start, start + 1);
    }
    // Failing that, an optional parameter takes nothing and the next one gets the whole rest; the
    // empty value is recorded at the end of the rest.
    if (n.kind != ParamKind::Normal) {
      for (const Node& p : n.parameters()) {
        if (Result r = find(p, start, rest)) return succeed(r, start + m, start + m);
      }
    }
    if (slash == std::string_view::npos && n.has_route()) return succeed(route_of(n), start, start + m);
    std::string_view tail = slash == std::string_view::npos ? rest.substr(m) : rest.substr(slash);
    return segment_step(n, start, tail, m);
  }

  Result find_repeat(const Node& n, std::size_t start, std::string_view rest) {
    const std::size_t m = rest.size();
    if (m == 0) {
      if (n.kind == ParamKind::OneOrMore) return std::nullopt;
      if (no_children(n)) return n.has_route() ? succeed(route_of(n), start, start) : std::nullopt;
      if (n.kind == ParamKind::ZeroOrMoreSegment) {
        if (const Node* s = slash_child(n)) {
          if (Result r = find(*s, start, rest)) return succeed(r, start, start);
        }
      }
      return std::nullopt;
    }
    if (no_children(n)) return n.has_route() ? succeed(route_of(n), start, start + m) : std::nullopt;
    if (n.literals.empty()) return std::nullopt;
    for (const Node& c : n.literals) {
      // This length check is what asks OneOrMore for a byte beyond the child's key. With key "ab",
      // rest "ab" fails (2 > 2), while "xab" passes and gives "x".
      bool fits = n.kind == ParamKind::OneOrMore ? m > c.key().size() : m >= c.key().size();
      if (!fits) continue;
      for (std::size_t i = 0; i < m; ++i) {
        if (rest[i] != c.key()[0]) continue;
        if (Result r = find(c, start + i, rest.substr(i))) return succeed(r, start, start + i);
      }
    }
    // Helps when the rest does not begin with "/": find_literal can then pass over a bare "/"
    // child and try its segment children on the whole rest.
    if (n.kind == ParamKind::ZeroOrMoreSegment) {
      if (const Node* s = slash_child(n)) {
        if (Result r = find(*s, start, rest)) return succeed(r, start + m, start + m);
      }
    }
    return std::nullopt;
  }

  std::string_view path_;
  bool remember_failures_;
  // Only failures are worth keeping, as a success is never revisited.
  std::set<std::pair<const Node*, std::size_t>> failed_;
  std::vector<Capture> captures_;
};

}  // namespace reference

#endif
