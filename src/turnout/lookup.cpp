// Route lookup: a depth-first search over the route tree that tries the
// alternatives of every node in a fixed order and stops at the first complete
// match. It keeps its own stack of frames instead of recursing, so that a tree
// millions of nodes deep cannot exhaust the C stack.
//
// Whether the search fails below a node depends only on the node and on the
// offset at which the rest of the path begins: the start of a capture changes
// values, never the outcome, and captures are only kept on success. So a
// failure, once seen, can be remembered exactly. A long search switches that
// memory on; it then also remembers, for the literal children that parameter
// nodes scan for, the stretches of the path where they cannot begin, so that
// a scan jumps over what an earlier scan already ruled out.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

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
  kSingleScanLiterals,
  kSingleNextParams,
  kSingleEmptyHere,
  kSingleWholeRest,
  kSingleEmptyParams,
  // OneOrMore, ZeroOrMore and ZeroOrMoreSegment nodes
  kRepeatEnter,
  kRepeatScanLiterals,
  kRepeatSlash,
  // every alternative is spent
  kExhausted,
};

// Keys are mostly short: comparing them in place, eight bytes at a time,
// beats a call.
bool same_bytes(const char* a, const char* b, std::size_t n) {
  if (n > 32) return std::memcmp(a, b, n) == 0;
  if (n >= 8) {
    std::uint64_t x;
    std::uint64_t y;
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return false;
    }
    // The last eight bytes, overlapping what was compared already.
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    return x == y;
  }
  // Under eight bytes: the first and the last few bytes, overlapping.
  if (n >= 4) {
    std::uint32_t x[2];
    std::uint32_t y[2];
    std::memcpy(&x[0], a, 4);
    std::memcpy(&x[1], a + n - 4, 4);
    std::memcpy(&y[0], b, 4);
    std::memcpy(&y[1], b + n - 4, 4);
    return x[0] == y[0] && x[1] == y[1];
  }
  if (n >= 2) {
    std::uint16_t x[2];
    std::uint16_t y[2];
    std::memcpy(&x[0], a, 2);
    std::memcpy(&x[1], a + n - 2, 2);
    std::memcpy(&y[0], b, 2);
    std::memcpy(&y[1], b + n - 2, 2);
    return x[0] == y[0] && x[1] == y[1];
  }
  return n == 0 || *a == *b;
}

bool skipped_when_used_up(ParamKind kind) { return kind == ParamKind::Normal || kind == ParamKind::OneOrMore; }

bool is_segment_kind(ParamKind kind) {
  return kind == ParamKind::OptionalSegment || kind == ParamKind::ZeroOrMoreSegment;
}

bool is_repeat_kind(ParamKind kind) {
  return kind == ParamKind::OneOrMore || kind == ParamKind::ZeroOrMore || kind == ParamKind::ZeroOrMoreSegment;
}

// Disjoint half-open runs of path offsets, merged as they are added. The
// search mostly asks about and adds to the run it touched last, so that run
// is kept at hand and grows in place.
class Runs {
 public:
  // The end of the run that holds `p`, or `p` itself when none does.
  std::size_t skip(std::size_t p) {
    if (hot_ != runs_.end() && hot_->first <= p) {
      if (p < hot_->second) return hot_->second;
      auto next = std::next(hot_);
      if (next == runs_.end() || p < next->first) return p;
    }
    auto it = runs_.upper_bound(p);
    if (it == runs_.begin()) return p;
    --it;
    if (it->second <= p) return p;
    hot_ = it;
    return it->second;
  }

  void add(std::size_t begin, std::size_t end) {
    if (hot_ != runs_.end() && hot_->first <= begin && begin <= hot_->second) {
      grow(hot_, end);
      return;
    }
    auto after = runs_.upper_bound(begin);
    if (after != runs_.begin()) {
      auto before = std::prev(after);
      if (before->second >= begin) {
        hot_ = before;
        grow(before, end);
        return;
      }
    }
    if (after != runs_.end() && after->first <= end) {
      auto run = runs_.extract(after);
      run.key() = begin;
      hot_ = runs_.insert(std::move(run)).position;
      grow(hot_, end);
      return;
    }
    hot_ = runs_.emplace_hint(after, begin, end);
  }

 private:
  using Map = std::map<std::size_t, std::size_t>;  // begin -> end

  // Extends `run` to `end` and merges the runs that it then reaches.
  void grow(Map::iterator run, std::size_t end) {
    if (end <= run->second) return;
    run->second = end;
    for (auto next = std::next(run); next != runs_.end() && next->first <= run->second;) {
      run->second = std::max(run->second, next->second);
      next = runs_.erase(next);
    }
  }

  Map runs_;
  Map::iterator hot_ = runs_.end();
};

// The first "/" at or after an offset, for searches that ask again and again:
// every byte of the path is examined at most once. Known stretches map their
// start to the first "/" at or after it (the path length when there is none).
class SlashIndex {
 public:
  std::size_t first_slash(std::string_view path, std::size_t p) {
    auto after = known_.upper_bound(p);
    if (after != known_.begin()) {
      auto before = std::prev(after);
      if (before->second >= p) return before->second;
    }
    const std::size_t stop = after == known_.end() ? path.size() : after->first;
    const void* hit = std::memchr(path.data() + p, '/', stop - p);
    if (hit != nullptr) {
      const std::size_t slash = static_cast<std::size_t>(static_cast<const char*>(hit) - path.data());
      known_.emplace_hint(after, p, slash);
      return slash;
    }
    if (after == known_.end()) {
      known_.emplace_hint(after, p, path.size());
      return path.size();
    }
    // No "/" before the next known stretch: that stretch now starts here.
    auto stretch = known_.extract(after);
    stretch.key() = p;
    return known_.insert(std::move(stretch)).position->second;
  }

 private:
  std::map<std::size_t, std::size_t> known_;
};

class Memo {
 public:
  bool failed(const Node& node, std::size_t pos) {
    Known* known = find(node);
    return known != nullptr && known->failed.skip(pos) != pos;
  }
  void add_failure(const Node& node, std::size_t pos) { at(node).failed.add(pos, pos + 1); }
  // Offsets where a scan found some other byte than the node's first.
  void add_mismatch(const Node& node, std::size_t begin, std::size_t end) {
    if (begin < end) at(node).mismatched.add(begin, end);
  }
  // The first offset from `pos` on that a scan still has to look at.
  std::size_t next_open(const Node& node, std::size_t pos) {
    Known* known = find(node);
    if (known == nullptr) return pos;
    for (;;) {
      std::size_t next = known->mismatched.skip(known->failed.skip(pos));
      if (next == pos) return pos;
      pos = next;
    }
  }

  SlashIndex slashes;

 private:
  struct Known {
    Runs failed;
    Runs mismatched;
  };

  Known* find(const Node& node) { return node.id < nodes_.size() ? nodes_[node.id].get() : nullptr; }
  Known& at(const Node& node) {
    if (node.id >= nodes_.size()) nodes_.resize(node.id + 1);
    if (!nodes_[node.id]) nodes_[node.id] = std::make_unique<Known>();
    return *nodes_[node.id];
  }

  std::vector<std::unique_ptr<Known>> nodes_;  // by node id
};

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
  Search(std::string_view path, Captures& captures, const FindOptions& options)
      : path_(path), captures_(captures), work_left_(options.memo_after_steps) {
    if (work_left_ == 0) memo_ = std::make_unique<Memo>();
  }

  std::optional<std::size_t> run(const Node& root) {
    frames_.push_back(enter(root, 0));
    for (;;) {
      switch (resume(frames_.back())) {
        case Outcome::Descend: frames_.push_back(enter(*next_node_, next_pos_)); break;
        case Outcome::Replace: frames_.back() = enter(*next_node_, next_pos_); break;
        case Outcome::Again: break;
        case Outcome::Fail:
          if (memo_) memo_->add_failure(*frames_.back().node, frames_.back().pos);
          frames_.pop_back();
          if (frames_.empty()) return std::nullopt;
          break;
        case Outcome::Match: collect_captures(); return route_;
      }
    }
  }

 private:
  // Again: the frame goes on at once (its child is remembered to fail, or the
  // frame has moved down a chain of literal nodes). Replace: a literal node
  // tries its last alternative; it has nothing to add to the outcome, so the
  // child takes its frame.
  enum class Outcome { Descend, Replace, Again, Fail, Match };

  static Frame enter(const Node& node, std::size_t pos) {
    Step step = !node.is_param ? kLiteralEnter : is_repeat_kind(node.kind) ? kRepeatEnter : kSingleEnter;
    return Frame{&node, pos, 0, 0, Capture{0, 0}, 0, step};
  }

  Outcome descend(Frame& frame, const Node& child, std::size_t pos, Capture pending) {
    if (known_to_fail(child, pos)) return Outcome::Again;
    frame.pending = pending;
    next_node_ = &child;
    next_pos_ = pos;
    return Outcome::Descend;
  }

  Outcome descend_last(const Node& child, std::size_t pos) {
    if (known_to_fail(child, pos)) return Outcome::Again;
    next_node_ = &child;
    next_pos_ = pos;
    return Outcome::Replace;
  }

  // Whether a search step into `child` at `pos` can be skipped: with memory
  // on, because it is known to fail; without, the step is counted.
  [[gnu::always_inline]] bool known_to_fail(const Node& child, std::size_t pos) {
    if (memo_) return memo_->failed(child, pos);
    charge(1);
    return false;
  }

  // Counts work done without memory: a step, or some bytes scanned (a step's
  // worth per 64 bytes, so that long scans also wake the memory).
  void charge(std::size_t units) {
    if (units >= work_left_) {
      memo_ = std::make_unique<Memo>();
      work_left_ = 0;
    } else {
      work_left_ -= units;
    }
  }

  std::size_t first_slash(std::size_t pos) {
    if (memo_) return memo_->slashes.first_slash(path_, pos);
    const void* hit = std::memchr(path_.data() + pos, '/', path_.size() - pos);
    const std::size_t slash =
        hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - path_.data()) : path_.size();
    charge((slash - pos) / 64);
    return slash;
  }

  // The offset of the rest's first "/" when the scan window still holds it.
  std::size_t slash_at(const Frame& f, std::size_t last) const {
    if (f.offset <= f.limit && f.limit <= last && path_[f.pos + f.limit] == '/') return f.limit;
    return std::string_view::npos;
  }

  // The next offset in [frame.offset, last] of the rest at which `child` may
  // begin: its first byte is there and it is not known to fail. Offsets are
  // relative to the frame's rest; returns npos when there is none.
  std::size_t scan(const Frame& f, const Node& child, char first, std::size_t last) {
    const char* base = path_.data() + f.pos;
    std::size_t i = f.offset;
    while (i <= last) {
      if (memo_) {
        i = memo_->next_open(child, f.pos + i) - f.pos;
        if (i > last) break;
      }
      const void* hit = std::memchr(base + i, first, last - i + 1);
      if (hit == nullptr) {
        if (memo_) {
          memo_->add_mismatch(child, f.pos + i, f.pos + last + 1);
        } else {
          charge((last - i) / 64);
        }
        break;
      }
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
      if (!memo_) {
        charge((at - i) / 64);
        return at;
      }
      memo_->add_mismatch(child, f.pos + i, f.pos + at);
      if (!memo_->failed(child, f.pos + at)) return at;
      i = at + 1;
    }
    return std::string_view::npos;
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

  // Each sort of node has its own steps; a frame's step tells the sort.
  Outcome resume(Frame& f) {
    if (f.step < kSingleEnter) return resume_literal(f);
    if (f.step < kRepeatEnter) return resume_single(f);
    return resume_repeat(f);
  }

  // A literal node.
  Outcome resume_literal(Frame& f) {
    const Node& node = *f.node;
    const std::size_t length = path_.size();
    const char* data = path_.data();
    for (;;) {
      switch (f.step) {
        case kLiteralEnter: {
          const std::size_t n = node.key.size();
          if (length - f.pos >= n && same_bytes(data + f.pos, node.key.data(), n)) {
            const std::size_t at = f.pos + n;
            if (at == length && node.has_route()) return match(node.route, std::nullopt);
            if (node.parameters.empty()) {
              // The literal child is the only way on, and this node adds
              // nothing to the outcome: the frame moves down to the child.
              const Node* child = at < length ? node.literal_child(static_cast<unsigned char>(data[at])) : nullptr;
              if (child == nullptr) return Outcome::Fail;
              if (known_to_fail(*child, at)) return Outcome::Fail;
              f.node = child;
              f.pos = at;
              return Outcome::Again;
            }
          } else if (n == 1 && node.key[0] == '/') {
            // A missing "/" before a segment parameter is tolerated.
            f.step = kLiteralSegmentParams;
            break;
          } else {
            return Outcome::Fail;
          }
          f.step = kLiteralChild;
          [[fallthrough]];
        }
        case kLiteralChild: {
          const std::size_t at = f.pos + node.key.size();
          f.step = kLiteralParams;
          if (at < length) {
            const Node* child = node.literal_child(static_cast<unsigned char>(data[at]));
            if (child != nullptr) return descend(f, *child, at, Capture{0, 0});
          }
          [[fallthrough]];
        }
        case kLiteralParams: {
          const std::size_t at = f.pos + node.key.size();
          while (f.child < node.parameters.size()) {
            const Node& child = node.parameters[f.child++];
            if (at == length && skipped_when_used_up(child.kind)) continue;
            if (f.child == node.parameters.size()) return descend_last(child, at);
            return descend(f, child, at, Capture{0, 0});
          }
          return Outcome::Fail;
        }
        case kLiteralSegmentParams: {
          while (f.child < node.parameters.size()) {
            const Node& child = node.parameters[f.child++];
            if (!is_segment_kind(child.kind)) continue;
            if (f.child == node.parameters.size()) return descend_last(child, f.pos);
            return descend(f, child, f.pos, Capture{0, 0});
          }
          return Outcome::Fail;
        }

        default: return Outcome::Fail;
      }
    }
  }

  // A Normal, Optional or OptionalSegment node.
  Outcome resume_single(Frame& f) {
    const Node& node = *f.node;
    const std::size_t length = path_.size();
    const char* data = path_.data();
    for (;;) {
      switch (f.step) {
        case kSingleEnter: {
          const std::size_t m = length - f.pos;
          if (m == 0) {
            if (node.kind == ParamKind::Normal) return Outcome::Fail;
            if (!node.has_children()) {
              if (node.has_route()) return match(node.route, Capture{f.pos, f.pos});
              return Outcome::Fail;
            }
            f.step = kSingleEmptyParams;
            break;
          }
          const std::size_t slash = first_slash(f.pos);
          f.limit = slash != length ? slash - f.pos : m - 1;
          f.step = kSingleScanLiterals;
          [[fallthrough]];
        }
        case kSingleScanLiterals: {
          // The value runs up to the literal text that follows it, never past
          // the first "/"; shortest first, literal children in order.
          const std::size_t m = length - f.pos;
          while (f.child < node.literals.size()) {
            const Node& child = node.literals[f.child];
            // The child's key must fit in what is left.
            if (child.key.size() <= m) {
              const std::size_t last = std::min(f.limit, m - child.key.size());
              const char first = node.first_bytes[f.child];
              // The scan stops at the first "/", so a child that begins with
              // "/" can only begin there.
              const std::size_t i = first == '/' && !memo_ ? slash_at(f, last) : scan(f, child, first, last);
              if (i != std::string_view::npos) {
                f.offset = i + 1;
                return descend(f, child, f.pos + i, Capture{f.pos, f.pos + i});
              }
            }
            ++f.child;
            f.offset = 0;
          }
          f.child = 0;
          f.step = kSingleNextParams;
          [[fallthrough]];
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
          f.step = kSingleEmptyHere;
          [[fallthrough]];
        }
        case kSingleEmptyHere: {
          // An optional parameter may also be empty before a parameter.
          if (node.kind != ParamKind::Normal && f.child < node.parameters.size()) {
            const Node& child = node.parameters[f.child++];
            return descend(f, child, f.pos, Capture{length, length});
          }
          f.step = kSingleWholeRest;
          [[fallthrough]];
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

        default: return Outcome::Fail;
      }
    }
  }

  // A OneOrMore, ZeroOrMore or ZeroOrMoreSegment node.
  Outcome resume_repeat(Frame& f) {
    const Node& node = *f.node;
    const std::size_t length = path_.size();
    const char* data = path_.data();
    for (;;) {
      switch (f.step) {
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
          [[fallthrough]];
        }
        case kRepeatScanLiterals: {
          // The value may span "/"; shortest first, literal children in order.
          const std::size_t m = length - f.pos;
          while (f.child < node.literals.size()) {
            const Node& child = node.literals[f.child];
            const std::size_t n = child.key.size();
            const bool fits = node.kind == ParamKind::OneOrMore ? m > n : m >= n;
            if (fits) {
              const std::size_t i = scan(f, child, node.first_bytes[f.child], m - n);
              if (i != std::string_view::npos) {
                f.offset = i + 1;
                return descend(f, child, f.pos + i, Capture{f.pos, f.pos + i});
              }
            }
            ++f.child;
            f.offset = 0;
          }
          f.step = kRepeatSlash;
          [[fallthrough]];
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

        default: return Outcome::Fail;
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
  std::size_t work_left_;
  std::unique_ptr<Memo> memo_;
};

}  // namespace

std::optional<std::size_t> find(const Node& root, std::string_view path, Captures& captures,
                                const FindOptions& options) {
  captures.clear();
  return Search(path, captures, options).run(root);
}

}  // namespace turnout
