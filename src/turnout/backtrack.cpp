// The backtracking engine: the program's alternatives tried depth first, in
// order, on an explicit stack (a tree millions of nodes deep must not exhaust
// the C stack).
//
// Without memory it is the plain search that every ordinary lookup needs and
// that stops at a budget. With memory it enters each (state, offset) at most
// once: success below a state depends on nothing else, and the first success
// ends the search, so a second entry could only fail again. One bitmap row
// per state, one bit per offset, holds what was entered; that is
// state_count() * (n + 1) bits, which the lookup allows only while it is
// small (bitmap_fits). The work is then at most a constant times the
// program's size times (n + 1): each entry looks at its state's alternatives
// once, compares a key once, and a value's scan marks every offset it passes.
#include <cstdint>
#include <cstring>
#include <memory>

#include "turnout/bytes.h"
#include "turnout/engines.h"

namespace turnout {
namespace {

constexpr std::size_t npos = std::string_view::npos;

struct Frame {
  std::uint32_t state;
  std::uint32_t alt;  // the next alternative to look at
  std::size_t pos;
  std::size_t open;  // where the value of the innermost parameter began
  Capture pending;   // that value, should the alternative being tried succeed
  bool has_pending;
  bool entered;  // whether the entry into `state` at `pos` is done
};

// Which (state, offset) pairs were entered: a row of bits per state.
class Visited {
 public:
  Visited(std::size_t states, std::size_t positions)
      : row_words_((positions + 63) / 64), words_(states * row_words_), bits_(new std::uint64_t[words_]()) {}

  std::size_t memory() const { return words_ * sizeof(std::uint64_t); }

  // Marks (state, pos); false when it was marked already.
  bool enter(std::uint32_t state, std::size_t pos) {
    std::uint64_t& word = bits_[state * row_words_ + pos / 64];
    const std::uint64_t bit = std::uint64_t{1} << (pos % 64);
    if ((word & bit) != 0) return false;
    word |= bit;
    return true;
  }

  // Marks [from, to] of the row; false, having marked only up to it, when
  // one of them was marked already.
  bool enter_range(std::uint32_t state, std::size_t from, std::size_t to) {
    std::uint64_t* row = bits_.get() + state * row_words_;
    for (std::size_t p = from; p <= to;) {
      const std::size_t word = p / 64;
      const unsigned low = static_cast<unsigned>(p % 64);
      const unsigned high = to / 64 == word ? static_cast<unsigned>(to % 64) : 63;
      const std::uint64_t span =
          (high == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (high + 1)) - 1) & ~((std::uint64_t{1} << low) - 1);
      if ((row[word] & span) != 0) return false;
      row[word] |= span;
      p = word * 64 + high + 1;
    }
    return true;
  }

 private:
  std::size_t row_words_;
  std::size_t words_;
  std::unique_ptr<std::uint64_t[]> bits_;
};

// A search without a trace: every event compiles to nothing.
struct NoTrace {
  void entered(const State&, std::size_t) {}
  void key_failed(const State&, std::size_t) {}
  void alt_passed(const State&, const Alt&, std::size_t) {}
  void value_stopped(const State&, std::size_t) {}
};

// A trace that the caller gives.
struct GivenTrace {
  SearchTrace& trace;
  void entered(const State& s, std::size_t pos) { trace.entered(s, pos); }
  void key_failed(const State& s, std::size_t pos) { trace.key_failed(s, pos); }
  void alt_passed(const State& s, const Alt& a, std::size_t pos) { trace.alt_passed(s, a, pos); }
  void value_stopped(const State& s, std::size_t pos) { trace.value_stopped(s, pos); }
};

template <typename Trace>
class Backtracker {
 public:
  Backtracker(const Program& program, std::string_view path, bool remember, Captures& captures, Meter& meter,
              Trace trace)
      : program_(program), path_(path), captures_(captures), meter_(meter), trace_(trace) {
    if (remember) {
      visited_ = std::make_unique<Visited>(program.state_count(), path.size() + 1);
      memory_ = visited_->memory();
    }
  }

  EngineResult run() {
    EngineResult result;
    result.kind = search();
    result.route = route_;
    result.memory = memory_ + frames_.capacity() * sizeof(Frame);
    return result;
  }

 private:
  EngineResult::Kind search() {
    const std::size_t n = path_.size();
    push(program_.start(), 0, 0);
    for (;;) {
      if (!meter_.go_on()) return EngineResult::kGaveUp;
      Frame& f = frames_.back();
      const State& s = program_.state(f.state);
      if (!f.entered) {
        f.entered = true;
        f.has_pending = false;
        meter_.charge(1);
        if (visited_ != nullptr && !visited_->enter(f.state, f.pos)) {
          if (!pop()) return EngineResult::kNotFound;
          continue;
        }
        trace_.entered(s, f.pos);
        if (s.consume == Consume::kKey) {
          const std::string_view key = program_.key(s);
          meter_.charge(key.size());
          if (!key.empty() && !s.node->key_matches(path_.data() + f.pos, n - f.pos)) {
            trace_.key_failed(s, f.pos);
            if (!pop()) return EngineResult::kNotFound;
            continue;
          }
          f.pos += key.size();
        }
        if (s.opens_value) f.open = f.pos;
      }

      // The alternatives, in order.
      const int next = f.pos < n ? static_cast<unsigned char>(path_[f.pos]) : -1;
      const Alt* alts = program_.alts(s);
      bool moved = false;
      while (f.alt < s.alt_count) {
        const Alt& a = alts[f.alt++];
        meter_.charge(1);
        if (!passes(a.guard, a.byte, next)) {
          trace_.alt_passed(s, a, f.pos);
          continue;
        }
        if (a.kind == Alt::kMatch || a.kind == Alt::kMatchRest) {
          route_ = a.target;
          collect(a.mark, f);
          return EngineResult::kFound;
        }
        const std::uint32_t target = a.kind == Alt::kDispatch
                                         ? program_.dispatch(program_.state(a.target), static_cast<unsigned char>(next))
                                         : a.target;
        if (target == kNoState) continue;
        if (a.mark == Mark::kNone && f.alt == s.alt_count &&
            (s.consume == Consume::kNone || s.consume == Consume::kKey)) {
          // The last way on adds nothing to the outcome: the frame becomes it.
          f.state = target;
          f.alt = 0;
          f.entered = false;
        } else {
          f.has_pending = a.mark != Mark::kNone;
          f.pending = value(a.mark, f);
          const std::size_t pos = f.pos;
          const std::size_t open = f.open;
          push(target, pos, open);
        }
        moved = true;
        break;
      }
      if (moved) continue;

      // The alternatives are spent: the byte, if the state takes one.
      if (!consume(f, s)) {
        if (!pop()) return EngineResult::kNotFound;
      }
    }
  }

  // Moves frame `f` on past the byte(s) its state consumes; false when it
  // cannot.
  bool consume(Frame& f, const State& s) {
    const std::size_t n = path_.size();
    if (s.consume == Consume::kNone || s.consume == Consume::kKey) return false;
    if (f.pos >= n || (s.consume == Consume::kNotSlash && path_[f.pos] == '/')) {
      trace_.value_stopped(s, f.pos);
      return false;
    }
    if (s.role == Role::kScan) return scan_on(f, s);
    if (s.role == Role::kWholeRest) {
      // Only the end of the path offers anything: go there if no "/" is in the way.
      if (slash_at_or_after(f.pos)) {
        trace_.value_stopped(s, f.pos);
        return false;
      }
      meter_.charge(1);
      f.pos = n;
    } else {
      meter_.charge(1);
      ++f.pos;
    }
    f.state = s.next;
    f.alt = 0;
    f.entered = false;
    return true;
  }

  // A value running on towards its child: the next offset where the child's
  // first byte is, within the value's reach. The offsets passed on the way
  // offer nothing, but with memory they count as entered: a scan that reaches
  // one entered before stops there.
  bool scan_on(Frame& f, const State& s) {
    const std::size_t n = path_.size();
    const unsigned char first = program_.alts(s)[0].byte;
    const std::size_t from = f.pos + 1;
    const char* p = path_.data() + from;
    std::size_t at;
    if (s.consume == Consume::kAny) {
      const void* hit = std::memchr(p, first, n - from);
      at = hit == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(hit) - path_.data());
    } else {
      at = from + find_byte_or_slash(p, n - from, first);
      // A "/" ends the value: the child is tried there only if it begins with one.
      if (at < n && path_[at] == '/' && first != '/') {
        meter_.charge(at - f.pos);
        if (visited_ != nullptr) visited_->enter_range(f.state, from, at);
        trace_.value_stopped(s, at);
        return false;
      }
    }
    meter_.charge(at - f.pos);
    if (at >= n) {
      if (visited_ != nullptr && from < n) visited_->enter_range(f.state, from, n - 1);
      trace_.value_stopped(s, n);
      return false;
    }
    if (visited_ != nullptr) {
      if (from < at && !visited_->enter_range(f.state, from, at - 1)) return false;
    }
    f.pos = at;
    f.alt = 0;
    f.entered = false;
    return true;
  }

  bool slash_at_or_after(std::size_t pos) {
    if (last_slash_ == kUnknown) {
      last_slash_ = path_.rfind('/');
      meter_.charge(path_.size());
    }
    return last_slash_ != npos && last_slash_ >= pos;
  }

  Capture value(Mark mark, const Frame& f) const {
    switch (mark) {
      case Mark::kEnd: return Capture{f.open, f.pos};
      case Mark::kEmpty: return Capture{f.pos, f.pos};
      case Mark::kRest: return Capture{f.open, path_.size()};
      case Mark::kNone: break;
    }
    return Capture{0, 0};
  }

  // Each parameter's value was settled by the frame that went on past it:
  // bottom to top, that is pattern order.
  void collect(Mark last, const Frame& top) {
    captures_.clear();
    for (const Frame& frame : frames_) {
      if (&frame != &top && frame.has_pending) captures_.push_back(frame.pending);
    }
    if (last != Mark::kNone) captures_.push_back(value(last, top));
  }

  void push(std::uint32_t state, std::size_t pos, std::size_t open) {
    frames_.push_back(Frame{state, 0, pos, open, Capture{0, 0}, false, false});
  }
  bool pop() {
    frames_.pop_back();
    return !frames_.empty();
  }

  static constexpr std::size_t kUnknown = npos - 1;

  const Program& program_;
  std::string_view path_;
  Captures& captures_;
  Meter& meter_;
  Trace trace_;
  std::unique_ptr<Visited> visited_;
  SmallVector<Frame, 32> frames_;
  std::size_t memory_ = 0;
  std::size_t route_ = kNoRoute;
  std::size_t last_slash_ = kUnknown;
};

}  // namespace

EngineResult backtrack(const Program& program, std::string_view path, bool remember, Captures& captures, Meter& meter,
                       SearchTrace* trace) {
  captures.clear();
  EngineResult result =
      trace == nullptr ? Backtracker<NoTrace>(program, path, remember, captures, meter, NoTrace{}).run()
                       : Backtracker<GivenTrace>(program, path, remember, captures, meter, GivenTrace{*trace}).run();
  if (result.kind != EngineResult::kFound) captures.clear();
  return result;
}

bool bitmap_fits(const Program& program, std::size_t path_size) {
  const std::size_t positions = path_size + 1;
  const std::size_t bits = program.state_count() * ((positions + 63) / 64) * 64;
  return bits / positions <= kBitmapBitsPerByte || bits <= kBitmapFixedBits;
}

}  // namespace turnout
