// Route lookup: a depth-first search over the route tree that tries the
// alternatives of every node in a fixed order and stops at the first complete
// match. It keeps its own stack of frames instead of recursing, so that a tree
// millions of nodes deep cannot exhaust the C stack.
#include <cstdint>
#include <cstring>

#include "turnout/node.h"

namespace turnout {
namespace {

// Where a frame stands in its node's list of alternatives.
enum Step : std::uint8_t {
  // literal nodes
  kLiteralEnter,
  kLiteralChild,
  kLiteralParams,
  kLiteralSegmentParams,
  // Normal, Optional and OptionalSegment nodes
  kSingleEnter,
  kSingleEmptyParams,
  kSingleScanLiterals,
  kSingleNextParams,
  kSingleEmptyHere,
  kSingleWholeRest,
  // OneOrMore, ZeroOrMore and ZeroOrMoreSegment nodes
  kRepeatEnter,
  kRepeatScanLiterals,
  kRepeatSlash,
  // every alternative is spent
  kExhausted,
};

bool skipped_when_used_up(ParamKind kind) {
  return kind == ParamKind::Normal || kind == ParamKind::OneOrMore;
}

bool is_segment_kind(ParamKind kind) {
  return kind == ParamKind::OptionalSegment || kind == ParamKind::ZeroOrMoreSegment;
}

bool is_repeat_kind(ParamKind kind) {
  return kind == ParamKind::OneOrMore || kind == ParamKind::ZeroOrMore ||
         kind == ParamKind::ZeroOrMoreSegment;
}

struct Frame {
  const Node* node;
  std::size_t pos;     // offset of the unmatched rest when the node was entered
  std::size_t offset;  // next offset of a scan over the rest
  std::size_t limit;   // for single-segment kinds: the first "/" of the rest, or its last byte
  Capture pending;     // this parameter's value if the child being tried succeeds
  std::uint32_t child;
  Step step;
};

class Search {
 public:
  Search(std::string_view path, Captures& captures) : path_(path), captures_(captures) {}

  std::optional<std::size_t> run(const Node& root) {
    frames_.push_back(enter(root, 0));
    for (;;) {
      switch (resume(frames_.back())) {
        case Outcome::Descend:
          frames_.push_back(enter(*next_node_, next_pos_));
          break;
        case Outcome::Fail:
          frames_.pop_back();
          if (frames_.empty()) return std::nullopt;
          break;
        case Outcome::Match:
          collect_captures();
          return route_;
      }
    }
  }

 private:
  enum class Outcome { Descend, Fail, Match };

  static Frame enter(const Node& node, std::size_t pos) {
    Step step = !node.is_param                ? kLiteralEnter
                : is_repeat_kind(node.kind) ? kRepeatEnter
                                            : kSingleEnter;
    return Frame{&node, pos, 0, 0, Capture{0, 0}, 0, step};
  }

  Outcome descend(Frame& frame, const Node& child, std::size_t pos, Capture pending) {
    frame.pending = pending;
    next_node_ = &child;
    next_pos_ = pos;
    return Outcome::Descend;
  }

  Outcome match(std::size_t route, std::optional<Capture> own) {
    route_ = route;
    own_capture_ = own;
    return Outcome::Match;
  }

  // On success every parameter frame contributes the capture of the
  // alternative it was trying; the deepest comes first.
  void collect_captures() {
    if (own_capture_) captures_.push_back(*own_capture_);
    for (std::size_t i = frames_.size() - 1; i-- > 0;) {
      if (frames_[i].node->is_param) captures_.push_back(frames_[i].pending);
    }
  }

  Outcome resume(Frame& f) {
    const Node& node = *f.node;
    const std::size_t length = path_.size();
    const char* data = path_.data();
    for (;;) {
      switch (f.step) {
        case kLiteralEnter: {
          const std::size_t n = node.key.size();
          if (length - f.pos >= n && std::memcmp(data + f.pos, node.key.data(), n) == 0) {
            if (f.pos + n == length && node.has_route()) return match(node.route, std::nullopt);
            f.step = kLiteralChild;
          } else if (n == 1 && node.key[0] == '/') {
            // A missing "/" before a segment parameter is tolerated.
            f.step = kLiteralSegmentParams;
          } else {
            return Outcome::Fail;
          }
          break;
        }
        case kLiteralChild: {
          const std::size_t at = f.pos + node.key.size();
          f.step = kLiteralParams;
          if (at < length) {
            const Node* child = node.literal_child(static_cast<unsigned char>(data[at]));
            if (child != nullptr) return descend(f, *child, at, Capture{0, 0});
          }
          break;
        }
        case kLiteralParams: {
          const std::size_t at = f.pos + node.key.size();
          while (f.child < node.parameters.size()) {
            const Node& child = node.parameters[f.child++];
            if (at == length && skipped_when_used_up(child.kind)) continue;
            return descend(f, child, at, Capture{0, 0});
          }
          return Outcome::Fail;
        }
        case kLiteralSegmentParams: {
          while (f.child < node.parameters.size()) {
            const Node& child = node.parameters[f.child++];
            if (is_segment_kind(child.kind)) return descend(f, child, f.pos, Capture{0, 0});
          }
          return Outcome::Fail;
        }

        case kSingleEnter: {
          const std::size_t m = length - f.pos;
          if (m == 0) {
            if (node.kind == ParamKind::Normal) return Outcome::Fail;
            if (!node.has_children()) {
              if (node.has_route()) return match(node.route, Capture{f.pos, f.pos});
              return Outcome::Fail;
            }
            f.step = kSingleEmptyParams;
          } else {
            const void* slash = std::memchr(data + f.pos, '/', m);
            f.limit = slash != nullptr ? static_cast<std::size_t>(static_cast<const char*>(slash) - (data + f.pos))
                                       : m - 1;
            f.step = kSingleScanLiterals;
          }
          break;
        }
        case kSingleEmptyParams: {
          while (f.child < node.parameters.size()) {
            const Node& child = node.parameters[f.child++];
            if (skipped_when_used_up(child.kind)) continue;
            return descend(f, child, f.pos, Capture{f.pos, f.pos});
          }
          if (node.has_route()) return match(node.route, Capture{f.pos, f.pos});
          f.step = kExhausted;
          const Node* slash = node.slash_child();
          if (node.kind == ParamKind::OptionalSegment && slash != nullptr) {
            return descend(f, *slash, f.pos, Capture{f.pos, f.pos});
          }
          return Outcome::Fail;
        }
        case kSingleScanLiterals: {
          // The value runs up to the literal text that follows it, never past
          // the first "/"; shortest first, literal children in order.
          const std::size_t m = length - f.pos;
          while (f.child < node.literals.size()) {
            const Node& child = node.literals[f.child];
            // The child's key must fit in what is left.
            const std::size_t last = std::min(f.limit, m - std::min(m, child.key.size()));
            if (child.key.size() <= m && f.offset <= last) {
              const char* from = data + f.pos + f.offset;
              const void* hit = std::memchr(from, node.first_bytes[f.child], last - f.offset + 1);
              if (hit != nullptr) {
                const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(hit) - (data + f.pos));
                f.offset = i + 1;
                return descend(f, child, f.pos + i, Capture{f.pos, f.pos + i});
              }
            }
            ++f.child;
            f.offset = 0;
          }
          f.child = 0;
          f.step = kSingleNextParams;
          break;
        }
        case kSingleNextParams: {
          // A parameter right after this one: this one takes a single byte.
          const std::size_t m = length - f.pos;
          while (f.child < node.parameters.size()) {
            const Node& child = node.parameters[f.child++];
            if (m == 1 && skipped_when_used_up(child.kind)) continue;
            return descend(f, child, f.pos + 1, Capture{f.pos, f.pos + 1});
          }
          f.child = 0;
          f.step = node.kind == ParamKind::Normal ? kSingleWholeRest : kSingleEmptyHere;
          break;
        }
        case kSingleEmptyHere: {
          // An optional parameter may also be empty before a parameter.
          if (f.child < node.parameters.size()) {
            const Node& child = node.parameters[f.child++];
            return descend(f, child, f.pos, Capture{length, length});
          }
          f.step = kSingleWholeRest;
          break;
        }
        case kSingleWholeRest: {
          f.step = kExhausted;
          const bool has_slash = data[f.pos + f.limit] == '/';
          if (has_slash) {
            // The segment step would retry the slash child at the "/" that the
            // literal scan has already tried there, and fail again.
            return Outcome::Fail;
          }
          if (node.has_route()) return match(node.route, Capture{f.pos, length});
          const Node* slash = node.slash_child();
          if (node.kind == ParamKind::OptionalSegment && slash != nullptr) {
            return descend(f, *slash, length, Capture{f.pos, length});
          }
          return Outcome::Fail;
        }

        case kRepeatEnter: {
          const std::size_t m = length - f.pos;
          if (m == 0) {
            if (node.kind == ParamKind::OneOrMore) return Outcome::Fail;
            if (!node.has_children()) {
              if (node.has_route()) return match(node.route, Capture{f.pos, f.pos});
              return Outcome::Fail;
            }
            f.step = kExhausted;
            const Node* slash = node.slash_child();
            if (node.kind == ParamKind::ZeroOrMoreSegment && slash != nullptr) {
              return descend(f, *slash, f.pos, Capture{f.pos, f.pos});
            }
            return Outcome::Fail;
          }
          if (!node.has_children()) {
            if (node.has_route()) return match(node.route, Capture{f.pos, length});
            return Outcome::Fail;
          }
          // Parameter children of these kinds are never tried.
          if (node.literals.empty()) return Outcome::Fail;
          f.step = kRepeatScanLiterals;
          break;
        }
        case kRepeatScanLiterals: {
          // The value may span "/"; shortest first, literal children in order.
          const std::size_t m = length - f.pos;
          while (f.child < node.literals.size()) {
            const Node& child = node.literals[f.child];
            const std::size_t n = child.key.size();
            const bool fits = node.kind == ParamKind::OneOrMore ? m > n : m >= n;
            if (fits && f.offset <= m - n) {
              const char* from = data + f.pos + f.offset;
              const void* hit = std::memchr(from, node.first_bytes[f.child], m - n - f.offset + 1);
              if (hit != nullptr) {
                const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(hit) - (data + f.pos));
                f.offset = i + 1;
                return descend(f, child, f.pos + i, Capture{f.pos, f.pos + i});
              }
            }
            ++f.child;
            f.offset = 0;
          }
          f.step = kRepeatSlash;
          break;
        }
        case kRepeatSlash: {
          f.step = kExhausted;
          const Node* slash = node.slash_child();
          if (node.kind != ParamKind::ZeroOrMoreSegment || slash == nullptr) return Outcome::Fail;
          const std::size_t m = length - f.pos;
          // When the rest begins with "/" the scan has already tried the slash
          // child right here.
          if (data[f.pos] == '/' && m >= slash->key.size()) return Outcome::Fail;
          return descend(f, *slash, f.pos, Capture{length, length});
        }

        case kExhausted:
          return Outcome::Fail;
      }
    }
  }

  std::string_view path_;
  Captures& captures_;
  SmallVector<Frame, 32> frames_;
  const Node* next_node_ = nullptr;
  std::size_t next_pos_ = 0;
  std::size_t route_ = kNoRoute;
  std::optional<Capture> own_capture_;
};

}  // namespace

std::optional<std::size_t> find(const Node& root, std::string_view path, Captures& captures) {
  captures.clear();
  return Search(path, captures).run(root);
}

}  // namespace turnout
