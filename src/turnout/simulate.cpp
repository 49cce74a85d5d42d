// The simulation engine: every thread of the program advanced together, one
// path byte at a time, kept in the order in which the backtracking search
// would try them (Pike's method, as leftmost-first regular expression
// engines use it).
//
// At each offset a thread that reaches a dense id entered before by a thread
// of higher priority is dropped: success from there depends on the id and
// the offset alone, and the higher one would be tried first. A match drops
// every thread of lower priority; those of higher priority go on, and any
// match of theirs replaces it. So the match that stands at the end is the
// backtracking's, values included. The threads at one offset are at most the
// program's dense ids, and the work per byte is bounded by the program's
// size; nothing grows with the path.
//
// Values are cells shared between threads: a thread holds the last value it
// settled, and each cell the one settled before it, so that a fork costs
// nothing. Cells no thread can reach are collected now and then.
#include <limits>
#include <stdexcept>
#include <vector>

#include "turnout/closure.h"
#include "turnout/engines.h"

namespace turnout {
namespace {

constexpr std::uint32_t kNoCell = 0xFFFFFFFFu;

struct Thread {
  std::uint32_t state;
  std::uint32_t sub;
  std::uint32_t cell;  // the last value settled
  std::uint32_t open;  // where the value of the innermost parameter began
};

struct Cell {
  std::uint32_t parent;
  std::uint32_t start;
  std::uint32_t end;
};

class Simulation {
 public:
  Simulation(const Program& program, std::string_view path, Meter& meter)
      : program_(program), path_(path), meter_(meter), seen_(program.id_count(), 0) {}

  EngineResult run(Captures& captures) {
    const std::size_t n = path_.size();
    position_ = 0;
    add(Thread{program_.start(), 0, kNoCell, 0}, clist_);
    for (std::size_t p = 0; p < n && !clist_.empty(); ++p) {
      if (!meter_.go_on()) return EngineResult{EngineResult::kGaveUp, kNoRoute, memory_};
      nlist_.clear();
      position_ = static_cast<std::uint32_t>(p + 1);
      cut_ = false;
      const unsigned char byte = static_cast<unsigned char>(path_[p]);
      for (const Thread& waiting : clist_) {
        Thread thread = waiting;
        meter_.charge(1);
        if (step(program_, thread, byte)) add(thread, nlist_);
        // A match drops every thread after the one that made it.
        if (cut_) break;
      }
      clist_.swap(nlist_);
      note_memory();
      if (cells_.size() > 2 * live_cells_ + 4096) collect_cells();
    }
    note_memory();
    EngineResult result{best_route_ == kNoRoute ? EngineResult::kNotFound : EngineResult::kFound, best_route_, memory_};
    if (result.kind == EngineResult::kFound) {
      captures.clear();
      for (std::uint32_t c = best_cell_; c != kNoCell; c = cells_[c].parent) {
        captures.push_back(Capture{cells_[c].start, cells_[c].end});
      }
      // The chain runs from the deepest value up.
      for (std::size_t i = 0, j = captures.size(); i + 1 < j; ++i, --j) std::swap(captures[i], captures[j - 1]);
    }
    return result;
  }

  // The closure's view of this engine (closure.h).
  bool enter(const Thread& t) {
    std::uint32_t& seen = seen_[program_.state(t.state).id + t.sub];
    if (seen == position_ + 1) return false;
    seen = position_ + 1;
    return true;
  }
  Thread begin(Thread t, const State&) const {
    t.open = position_;
    return t;
  }
  Thread take(const Thread& t, const Alt& a, std::uint32_t target) {
    Thread next{target, 0, t.cell, t.open};
    if (a.mark != Mark::kNone) next.cell = settle(t, a.mark);
    return next;
  }
  void wait(const Thread& t) { list_->push_back(t); }
  void match(const Thread& t, const Alt& a) {
    best_route_ = a.target;
    best_cell_ = a.mark == Mark::kNone ? t.cell : settle(t, a.mark);
    cut_ = true;
  }
  void charge(std::size_t units) { meter_.charge(units); }

 private:
  // Follows `t` at the current offset, adding the threads that wait for the
  // next byte to `list`.
  void add(const Thread& t, std::vector<Thread>& list) {
    list_ = &list;
    const int next = position_ < path_.size() ? static_cast<unsigned char>(path_[position_]) : -1;
    follow(program_, t, next, stack_, *this);
  }

  std::uint32_t settle(const Thread& t, Mark mark) {
    std::uint32_t start = t.open;
    std::uint32_t end = position_;
    if (mark == Mark::kEmpty) start = position_;
    if (mark == Mark::kRest) end = static_cast<std::uint32_t>(path_.size());
    cells_.push_back(Cell{t.cell, start, end});
    return static_cast<std::uint32_t>(cells_.size() - 1);
  }

  // Keeps the cells that a waiting thread or the best match can reach. A
  // cell's parent is older, so renumbering in order keeps parents first.
  void collect_cells() {
    std::vector<std::uint32_t> renumber(cells_.size(), kNoCell);
    constexpr std::uint32_t kLive = kNoCell - 1;
    const auto mark = [&](std::uint32_t c) {
      for (; c != kNoCell && renumber[c] == kNoCell; c = cells_[c].parent) renumber[c] = kLive;
    };
    for (const Thread& t : clist_) mark(t.cell);
    mark(best_cell_);
    std::uint32_t kept = 0;
    for (std::uint32_t c = 0; c < cells_.size(); ++c) {
      if (renumber[c] == kNoCell) continue;
      Cell cell = cells_[c];
      if (cell.parent != kNoCell) cell.parent = renumber[cell.parent];
      cells_[kept] = cell;
      renumber[c] = kept++;
    }
    meter_.charge(cells_.size());
    memory_ = std::max(memory_, held() + renumber.capacity() * sizeof(std::uint32_t));
    cells_.resize(kept);
    live_cells_ = kept;
    for (Thread& t : clist_) {
      if (t.cell != kNoCell) t.cell = renumber[t.cell];
    }
    if (best_cell_ != kNoCell) best_cell_ = renumber[best_cell_];
  }

  std::size_t held() const {
    return (clist_.capacity() + nlist_.capacity()) * sizeof(Thread) + seen_.capacity() * sizeof(std::uint32_t) +
           stack_.capacity() * sizeof(ClosureItem<Thread>) + cells_.capacity() * sizeof(Cell);
  }
  void note_memory() { memory_ = std::max(memory_, held()); }

  const Program& program_;
  std::string_view path_;
  Meter& meter_;
  std::vector<Thread> clist_;
  std::vector<Thread> nlist_;
  std::vector<Thread>* list_ = nullptr;
  // By dense id: one more than the offset where it was last entered.
  std::vector<std::uint32_t> seen_;
  ClosureStack<Thread> stack_;
  std::vector<Cell> cells_;
  std::size_t live_cells_ = 0;
  std::uint32_t position_ = 0;
  bool cut_ = false;
  std::size_t best_route_ = kNoRoute;
  std::uint32_t best_cell_ = kNoCell;
  std::size_t memory_ = 0;
};

}  // namespace

EngineResult simulate(const Program& program, std::string_view path, Captures& captures, Meter& meter) {
  // Offsets and cells are kept in 32 bits.
  if (path.size() >= std::numeric_limits<std::uint32_t>::max() - 1) throw std::length_error("path too long");
  captures.clear();
  Simulation simulation(program, path, meter);
  EngineResult result = simulation.run(captures);
  if (result.kind != EngineResult::kFound) captures.clear();
  return result;
}

}  // namespace turnout
