// Route lookup: a depth-first search over the route tree that tries the
// alternatives of every node in a fixed order and stops at the first complete
// match.
//
// The search keeps its own stack of frames instead of recursing, so that a
// tree millions of nodes deep cannot exhaust the C stack. One driver runs it:
// it asks the frame on top for its node's next alternative (one function per
// sort of node yields them, rule by rule), checks the memory before entering
// a node, and pushes, follows or pops frames. Nothing else moves the stack.
//
// The bound. Whether the search below a node succeeds depends only on the
// node and on the offset where the rest begins, and the first success ends
// the whole search. So with memory (lookup_memory.h) each (node, offset) pair
// fails at most once, and each offset is examined at most once per scanned
// child; the work is then at most a constant times (S + 1) * (n + 1), S being
// the tree's size and n the path's length (lookup.h names the constant).
// Ordinary lookups never need that memory, so the search starts without it
// and counts its work; when it has spent its budget it starts over from the
// root with memory on from the first step, as a backtracking matcher falls
// back to its safe mode, rather than switching halfway through a scan.
#include "turnout/lookup.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "turnout/bytes.h"
#include "turnout/lookup_memory.h"

namespace turnout {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Kinds that cannot take an empty value at the end of the path.
bool never_empty_at_end(ParamKind kind) { return kind == ParamKind::Normal || kind == ParamKind::OneOrMore; }

bool is_segment_kind(ParamKind kind) {
  return kind == ParamKind::OptionalSegment || kind == ParamKind::ZeroOrMoreSegment;
}

bool is_repeat_kind(ParamKind kind) {
  return kind == ParamKind::OneOrMore || kind == ParamKind::ZeroOrMore || kind == ParamKind::ZeroOrMoreSegment;
}

// Where a frame stands among its node's alternatives, named after the rules.
enum class Step : std::uint8_t {
  // A literal node.
  kMatchKey,              // the key, then the route where the path ends
  kLiteralChild,          // the one literal child that begins with the next byte
  kParametersAfterKey,    // the parameter children, by kind
  kSegmentsWithoutSlash,  // the key "/" is missing: segment parameters right here
  // A Normal, Optional or OptionalSegment node.
  kSegmentValue,           // entry: the rest used up, or the value's window
  kTextAfterSegmentValue,  // literal children, shortest value first, up to the first "/"
  kParameterAfterOneByte,  // a parameter right after this one, which takes one byte
  kEmptyBeforeParameter,   // Optional kinds: empty, before a parameter
  kWholeRest,              // the route takes the rest, or the segment step
  kParametersAtEnd,        // the rest is used up: empty-capable parameters, the route, the segment step
  // A OneOrMore, ZeroOrMore or ZeroOrMoreSegment node.
  kRepeatValue,           // entry
  kTextAfterRepeatValue,  // literal children, shortest value first, across "/"
  kSlashSkipped,          // ZeroOrMoreSegment: the slash child with the whole rest
  // Every alternative is spent.
  kDone,
};

Step entry_step(const Node& node) {
  if (!node.is_param) return Step::kMatchKey;
  return is_repeat_kind(node.kind) ? Step::kRepeatValue : Step::kSegmentValue;
}

struct Frame {
  const Node* node;
  std::size_t pos;     // where the rest begins (for a literal node, after its key once matched)
  std::size_t offset;  // the next offset, relative to pos, that a scan looks at
  std::size_t limit;   // segment kinds: the relative offset of the rest's first "/", or of its last byte
  Capture pending;     // this parameter's value, should the child being tried succeed
  // The (node, offset) whose failure this frame's failure is: the node it
  // entered, even after it has followed a chain of literal children.
  const Node* entered;
  std::size_t entered_at;
  std::uint32_t child;  // the alternative in progress among the children
  Step step;
};

// What a node offers next.
struct Alternative {
  enum Kind : std::uint8_t {
    kTry,      // enter `node` at `pos`; `capture` is this frame's value if it succeeds
    kTryOpen,  // the same, where the memory's scan has found `node` open already
    kFollow,   // this frame becomes `node` at `pos`: the last way on, adding nothing
    kMatch,    // this node's route; `capture` is its value when it is a parameter
    kFail,     // nothing is left
  };
  Kind kind;
  const Node* node;
  std::size_t pos;
  Capture capture;
  std::size_t route;
};

Alternative try_child(const Node& node, std::size_t pos, Capture capture = Capture{0, 0}) {
  return Alternative{Alternative::kTry, &node, pos, capture, kNoRoute};
}
Alternative try_open(bool vetted, const Node& node, std::size_t pos, Capture capture) {
  return Alternative{vetted ? Alternative::kTryOpen : Alternative::kTry, &node, pos, capture, kNoRoute};
}
Alternative follow(const Node& node, std::size_t pos) {
  return Alternative{Alternative::kFollow, &node, pos, Capture{0, 0}, kNoRoute};
}
Alternative match(std::size_t route, Capture capture = Capture{0, 0}) {
  return Alternative{Alternative::kMatch, nullptr, 0, capture, route};
}
Alternative fail() { return Alternative{Alternative::kFail, nullptr, 0, Capture{0, 0}, kNoRoute}; }

class Search {
 public:
  Search(std::string_view path, Captures& captures, const FindOptions& options)
      : path_(path), captures_(captures), options_(options) {}

  std::optional<std::size_t> run(const Node& root, FindReport* report) {
    Outcome outcome = Outcome::kOutOfBudget;
    if (options_.plain_budget > 0) {
      set_limit();
      outcome = search(root);
    }
    if (outcome == Outcome::kOutOfBudget) {
      frames_.clear();
      memory_ = std::make_unique<SearchMemory>(path_);
      charge(path_.size() + 1);  // the memory's index of slashes
      set_limit();
      outcome = search(root);
    }
    if (report != nullptr) *report = FindReport{work_, memory_ != nullptr};
    if (outcome != Outcome::kFound) return std::nullopt;
    return route_;
  }

 private:
  enum class Outcome { kFound, kNotFound, kOutOfBudget };

  // The driver.
  Outcome search(const Node& root) {
    push(root, 0);
    for (;;) {
      if (work_ > limit_ && !within_limits()) return Outcome::kOutOfBudget;
      Frame& frame = frames_.back();
      const Alternative next = next_alternative(frame);
      switch (next.kind) {
        case Alternative::kTry:
          charge(1);
          if (memory_ != nullptr && memory_->known_to_fail(*next.node, next.pos)) break;
          frame.pending = next.capture;
          push(*next.node, next.pos);
          break;
        case Alternative::kTryOpen:
          charge(1);
          frame.pending = next.capture;
          push(*next.node, next.pos);
          break;
        case Alternative::kFollow:
          charge(1);
          frame.node = next.node;
          frame.pos = next.pos;
          frame.step = entry_step(*next.node);
          frame.child = 0;
          break;
        case Alternative::kMatch:
          route_ = next.route;
          collect_captures(next);
          return Outcome::kFound;
        case Alternative::kFail:
          if (memory_ != nullptr) memory_->record_failure(*frame.entered, frame.entered_at);
          frames_.pop_back();
          if (frames_.empty()) return Outcome::kNotFound;
          break;
      }
    }
  }

  void push(const Node& node, std::size_t pos) {
    frames_.push_back(Frame{&node, pos, 0, 0, Capture{0, 0}, &node, pos, 0, entry_step(node)});
  }

  // On success every parameter frame contributes the value of the
  // alternative it was trying; the deepest comes first.
  void collect_captures(const Alternative& found) {
    if (frames_.back().node->is_param) captures_.push_back(found.capture);
    for (std::size_t i = frames_.size() - 1; i-- > 0;) {
      if (frames_[i].node->is_param) captures_.push_back(frames_[i].pending);
    }
  }

  void charge(std::size_t units) { work_ += units; }

  // The driver looks at one limit: the budget of a search without memory, or
  // the next time to let the host interrupt, whichever comes first.
  void set_limit() {
    limit_ = next_interrupt_;
    if (memory_ == nullptr && options_.plain_budget < limit_) limit_ = options_.plain_budget;
  }
  // Past the limit: false when the budget is spent, otherwise lets the host
  // interrupt (which may throw) and goes on.
  bool within_limits() {
    if (memory_ == nullptr && work_ > options_.plain_budget) return false;
    if (work_ >= next_interrupt_) {
      next_interrupt_ = work_ + kInterruptEvery;
      options_.interrupt();
    }
    set_limit();
    return true;
  }

  Alternative next_alternative(Frame& frame) {
    if (!frame.node->is_param) return next_literal(frame);
    if (is_repeat_kind(frame.node->kind)) return next_repeat(frame);
    return next_segment(frame);
  }

  // A literal node.
  // Inlined into the driver, as it was before nodes were packed: out of line
  // it cost about a tenth more instructions on long searches.
  [[gnu::always_inline]] Alternative next_literal(Frame& f) {
    const std::size_t length = path_.size();
  dispatch:
    switch (f.step) {
      case Step::kMatchKey:
        // Down a chain of literal nodes without parameter children, the one
        // literal child is the only way on and adds nothing to the outcome:
        // the frame walks it. Such a child has a literal parent, so it is
        // entered at most once per offset and needs no memory of its own.
        for (bool entered = true;; entered = false) {
          const Node& at = *f.node;
          const std::string_view key = at.key();
          const std::size_t n = key.size();
          charge(n);
          if (length - f.pos < n || !same_bytes(path_.data() + f.pos, key.data(), n)) {
            if (entered && n == 1 && key[0] == '/') {
              f.step = Step::kSegmentsWithoutSlash;
              goto dispatch;
            }
            return fail();
          }
          f.pos += n;
          if (f.pos == length && at.has_route()) return match(at.route());
          if (at.param_kinds != 0) break;
          const Node* child = f.pos < length ? at.literal_child(static_cast<unsigned char>(path_[f.pos])) : nullptr;
          if (child == nullptr) return fail();
          charge(1);
          f.node = child;
        }
        f.step = Step::kLiteralChild;
        [[fallthrough]];
      case Step::kLiteralChild: {
        f.step = Step::kParametersAfterKey;
        if (f.pos < length) {
          const Node* child = f.node->literal_child(static_cast<unsigned char>(path_[f.pos]));
          if (child != nullptr) return try_child(*child, f.pos);
        }
        [[fallthrough]];
      }
      case Step::kParametersAfterKey:
        while (f.child < f.node->parameters().size()) {
          const Node& child = f.node->parameters()[f.child++];
          if (f.pos == length && never_empty_at_end(child.kind)) continue;
          // The last alternative adds nothing to the outcome, so the frame
          // can become the child; with memory on the child must keep a
          // frame of its own, so that its failure is remembered.
          if (f.child == f.node->parameters().size() && memory_ == nullptr) return follow(child, f.pos);
          return try_child(child, f.pos);
        }
        return fail();
      case Step::kSegmentsWithoutSlash:
        // A segment parameter that follows a "/" in its pattern also matches
        // where the path lacks that "/".
        while (f.child < f.node->parameters().size()) {
          const Node& child = f.node->parameters()[f.child++];
          if (is_segment_kind(child.kind)) return try_child(child, f.pos);
        }
        return fail();
      default: return fail();
    }
  }

  // A Normal, Optional or OptionalSegment node.
  Alternative next_segment(Frame& f) {
    const Node& node = *f.node;
    const std::size_t length = path_.size();
    const std::size_t m = length - f.pos;
    switch (f.step) {
      case Step::kSegmentValue: {
        if (m == 0) {
          if (node.kind == ParamKind::Normal) return fail();
          if (!node.has_children()) return node.has_route() ? match(node.route(), Capture{f.pos, f.pos}) : fail();
          f.step = Step::kParametersAtEnd;
          return next_segment(f);
        }
        const std::size_t slash = first_slash(f.pos);
        f.limit = slash != length ? slash - f.pos : m - 1;
        f.step = Step::kTextAfterSegmentValue;
        [[fallthrough]];
      }
      case Step::kTextAfterSegmentValue: {
        // The value runs up to the literal text that follows it, never past
        // the rest's first "/".
        Alternative next;
        const auto last = [&](const Node& child) {
          return child.key_size() <= m ? std::min(f.limit, m - child.key_size()) : npos;
        };
        if (next_text_child(f, last, next)) return next;
        f.child = 0;
        f.step = Step::kParameterAfterOneByte;
        [[fallthrough]];
      }
      case Step::kParameterAfterOneByte:
        while (f.child < node.parameters().size()) {
          const Node& child = node.parameters()[f.child++];
          if (m == 1 && never_empty_at_end(child.kind)) continue;
          return try_child(child, f.pos + 1, Capture{f.pos, f.pos + 1});
        }
        f.child = 0;
        f.step = Step::kEmptyBeforeParameter;
        [[fallthrough]];
      case Step::kEmptyBeforeParameter:
        if (node.kind != ParamKind::Normal && f.child < node.parameters().size()) {
          return try_child(node.parameters()[f.child++], f.pos, Capture{length, length});
        }
        f.step = Step::kWholeRest;
        [[fallthrough]];
      case Step::kWholeRest: {
        f.step = Step::kDone;
        // With a "/" in the rest, the segment step would try the slash child
        // at that "/", where the scan above has tried it already.
        if (path_[f.pos + f.limit] == '/') return fail();
        if (node.has_route()) return match(node.route(), Capture{f.pos, length});
        const Node* slash = node.slash_child();
        if (node.kind == ParamKind::OptionalSegment && slash != nullptr) {
          return try_child(*slash, length, Capture{f.pos, length});
        }
        return fail();
      }
      case Step::kParametersAtEnd: {
        while (f.child < node.parameters().size()) {
          const Node& child = node.parameters()[f.child++];
          if (!never_empty_at_end(child.kind)) return try_child(child, f.pos, Capture{f.pos, f.pos});
        }
        if (node.has_route()) return match(node.route(), Capture{f.pos, f.pos});
        f.step = Step::kDone;
        const Node* slash = node.slash_child();
        if (node.kind == ParamKind::OptionalSegment && slash != nullptr) {
          return try_child(*slash, f.pos, Capture{f.pos, f.pos});
        }
        return fail();
      }
      default: return fail();
    }
  }

  // A OneOrMore, ZeroOrMore or ZeroOrMoreSegment node.
  Alternative next_repeat(Frame& f) {
    const Node& node = *f.node;
    const std::size_t length = path_.size();
    const std::size_t m = length - f.pos;
    switch (f.step) {
      case Step::kRepeatValue: {
        if (m == 0) {
          if (node.kind == ParamKind::OneOrMore) return fail();
          if (!node.has_children()) return node.has_route() ? match(node.route(), Capture{f.pos, f.pos}) : fail();
          f.step = Step::kDone;
          const Node* slash = node.slash_child();
          if (node.kind == ParamKind::ZeroOrMoreSegment && slash != nullptr) {
            return try_child(*slash, f.pos, Capture{f.pos, f.pos});
          }
          return fail();
        }
        if (!node.has_children()) return node.has_route() ? match(node.route(), Capture{f.pos, length}) : fail();
        // Parameter children of these kinds are never tried.
        if (node.literals.empty()) return fail();
        f.step = Step::kTextAfterRepeatValue;
        [[fallthrough]];
      }
      case Step::kTextAfterRepeatValue: {
        // The value may span "/"; OneOrMore leaves the child's key less than
        // the whole rest.
        Alternative next;
        const auto last = [&](const Node& child) {
          const std::size_t n = child.key_size();
          const bool fits = node.kind == ParamKind::OneOrMore ? m > n : m >= n;
          return fits ? m - n : npos;
        };
        if (next_text_child(f, last, next)) return next;
        f.step = Step::kSlashSkipped;
        [[fallthrough]];
      }
      case Step::kSlashSkipped: {
        f.step = Step::kDone;
        const Node* slash = node.slash_child();
        if (node.kind != ParamKind::ZeroOrMoreSegment || slash == nullptr) return fail();
        // When the rest begins with "/" the scan has tried the slash child
        // right here.
        if (path_[f.pos] == '/' && m >= slash->key_size()) return fail();
        return try_child(*slash, f.pos, Capture{length, length});
      }
      default: return fail();
    }
  }

  // Literal text after a parameter: each literal child in order, at the
  // offsets of the rest where it may begin, shortest value first, up to
  // `last(child)` (npos where the child does not fit). Leaves the next one to
  // try in `next`; false once every child is spent.
  template <typename LastOffset>
  bool next_text_child(Frame& f, LastOffset last, Alternative& next) {
    const Node& node = *f.node;
    while (f.child < node.literals.size()) {
      const Node& child = node.literals[f.child];
      const std::size_t window = last(child);
      if (window != npos) {
        // A segment's window ends at the rest's first "/", so a child that
        // begins with "/" can only begin there.
        const bool at_slash = child.first_key_byte() == '/' && !is_repeat_kind(node.kind);
        const std::size_t i = at_slash ? slash_in_window(f, window) : scan(f, child, window);
        if (i != npos) {
          f.offset = i + 1;
          next = try_open(memory_ != nullptr && !at_slash, child, f.pos + i, Capture{f.pos, f.pos + i});
          return true;
        }
        settle(child, f.pos, window);
      }
      ++f.child;
      f.offset = 0;
      poll_interrupt();
    }
    return false;
  }

  // Every offset of [pos, pos + last] where `child` may begin has been tried.
  // A short window is left to the failures already remembered: rescanning it
  // costs no more than kSettleAtLeast offsets, while a run per window would
  // cost a map node each where windows lie apart (one per "/", say).
  void settle(const Node& child, std::size_t pos, std::size_t last) {
    if (memory_ != nullptr && last + 1 >= kSettleAtLeast) memory_->settle(child, pos, pos + last + 1);
  }

  // Between the children of one node a scan can be long: the host may want
  // to interrupt.
  void poll_interrupt() {
    if (work_ >= next_interrupt_) {
      next_interrupt_ = work_ + kInterruptEvery;
      options_.interrupt();
    }
  }

  // The next offset in [frame.offset, last], relative to the frame's rest,
  // where `child` may begin; npos when there is none.
  std::size_t scan(const Frame& f, const Node& child, std::size_t last) {
    if (f.offset > last) return npos;
    if (memory_ != nullptr) {
      std::size_t work = 0;
      const std::size_t at = memory_->next_candidate(child, f.pos + f.offset, f.pos + last, work);
      charge(work);
      return at == npos ? npos : at - f.pos;
    }
    const char* from = path_.data() + f.pos + f.offset;
    const std::size_t span = last - f.offset + 1;
    const void* hit = std::memchr(from, child.first_key_byte(), span);
    if (hit == nullptr) {
      charge(span);
      return npos;
    }
    const std::size_t examined = static_cast<std::size_t>(static_cast<const char*>(hit) - from) + 1;
    charge(examined);
    return f.offset + examined - 1;
  }

  std::size_t slash_in_window(const Frame& f, std::size_t last) {
    charge(1);
    if (f.offset <= f.limit && f.limit <= last && path_[f.pos + f.limit] == '/') return f.limit;
    return npos;
  }

  std::size_t first_slash(std::size_t pos) {
    if (memory_ != nullptr) {
      charge(1);
      return memory_->first_slash(pos);
    }
    const void* hit = std::memchr(path_.data() + pos, '/', path_.size() - pos);
    const std::size_t slash =
        hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - path_.data()) : path_.size();
    charge(slash - pos + 1);
    return slash;
  }

  std::string_view path_;
  Captures& captures_;
  const FindOptions& options_;
  SmallVector<Frame, 32> frames_;
  std::unique_ptr<SearchMemory> memory_;
  std::size_t route_ = kNoRoute;
  std::size_t work_ = 0;
  std::size_t limit_ = 0;
  std::size_t next_interrupt_ = kInterruptEvery;
};

}  // namespace

std::optional<std::size_t> find(const Node& root, std::string_view path, Captures& captures, const FindOptions& options,
                                FindReport* report) {
  captures.clear();
  return Search(path, captures, options).run(root, report);
}

}  // namespace turnout
