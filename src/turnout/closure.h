// Following a program's alternatives at one offset, in priority order: the
// step that the simulation, the DFA and the analysis of a table share.
#ifndef TURNOUT_CLOSURE_H
#define TURNOUT_CLOSURE_H

#include <cstdint>
#include <vector>

#include "turnout/program.h"

namespace turnout {

// One pending step of a closure: a thread to expand, a thread that waits for
// the next byte, or a match.
template <typename Thread>
struct ClosureItem {
  enum Kind : std::uint8_t { kExpand, kWait, kMatch };
  Thread thread;
  Kind kind;
  const Alt* alt;  // kMatch: the matching alternative
};

// The scratch stack of a closure: grows by doubling, and its pushes stay
// inline, since a simulation makes several per thread and byte.
template <typename Thread>
class ClosureStack {
 public:
  using Item = ClosureItem<Thread>;
  void clear() { size_ = 0; }
  bool empty() const { return size_ == 0; }
  void push(const Item& item) {
    if (size_ == items_.size()) items_.resize(items_.empty() ? 64 : 2 * items_.size());
    items_[size_++] = item;
  }
  Item pop() { return items_[--size_]; }
  std::size_t capacity() const { return items_.capacity(); }

 private:
  std::vector<Item> items_;
  std::size_t size_ = 0;
};

// Expands `first` at an offset whose next byte is `next` (-1 at the end),
// depth first, alternatives in order and a state's consuming way after them:
// the order in which the backtracking search would try them. Reports each
// thread that waits for a byte to `ops.wait`, in that order, and stops at the
// first match, which it reports to `ops.match`; returns whether it matched.
// `stack` is scratch space.
//
// `Ops` gives: `bool enter(const Thread&)`, false for a thread whose dense id
// was entered before at this offset (a thread of higher priority has been
// there, so this one can only repeat it); `Thread begin(Thread, const State&)`
// for a state that opens a value; `Thread take(const Thread&, const Alt&,
// std::uint32_t target)`, the thread that goes on in `target`; `void
// wait(const Thread&)`; `void match(const Thread&, const Alt&)`; and `void
// charge(std::size_t)` for the work. A Thread has the members `state` and
// `sub` (the bytes of a key consumed).
template <typename Thread, typename Ops>
bool follow(const Program& program, const Thread& first, int next, ClosureStack<Thread>& stack, Ops& ops) {
  using Item = ClosureItem<Thread>;
  stack.clear();
  Item item{first, Item::kExpand, nullptr};
  for (;;) {
    ops.charge(1);
    if (item.kind == Item::kWait) {
      ops.wait(item.thread);
    } else if (item.kind == Item::kMatch) {
      ops.match(item.thread, *item.alt);
      return true;
    } else if (ops.enter(item.thread)) {
      const State& s = program.state(item.thread.state);
      const bool consumes =
          next >= 0 && (s.consume == Consume::kAny || (s.consume == Consume::kNotSlash && next != '/'));
      if (s.consume == Consume::kKey && item.thread.sub < s.node->key_size()) {
        // In the middle of a key: it waits for its next byte.
        if (next >= 0) ops.wait(item.thread);
      } else {
        const Thread thread = s.opens_value ? ops.begin(item.thread, s) : item.thread;
        const Alt* alts = program.alts(s);
        std::uint32_t passing = 0;
        for (std::uint32_t i = 0; i < s.alt_count; ++i) passing += passes(alts[i].guard, alts[i].byte, next);
        if (passing == 0) {
          // Mostly a value waiting for its child's first byte: no stack.
          if (consumes) ops.wait(thread);
        } else {
          // The stack gives back last what went on first: the consuming
          // way, then the alternatives from last to first.
          if (consumes) stack.push(Item{thread, Item::kWait, nullptr});
          for (std::uint32_t i = s.alt_count; i-- > 0;) {
            const Alt& a = alts[i];
            if (!passes(a.guard, a.byte, next)) continue;
            if (a.kind == Alt::kMatch || a.kind == Alt::kMatchRest) {
              stack.push(Item{thread, Item::kMatch, &a});
              continue;
            }
            const std::uint32_t target =
                a.kind == Alt::kDispatch ? program.dispatch(program.state(a.target), static_cast<unsigned char>(next))
                                         : a.target;
            if (target != kNoState) stack.push(Item{ops.take(thread, a, target), Item::kExpand, nullptr});
          }
        }
      }
    }
    if (stack.empty()) return false;
    item = stack.pop();
  }
}

// Where a waiting thread goes with byte `byte`, or false when it cannot take
// it. Only states that wait (ClosureItem::kWait) are asked.
template <typename Thread>
bool step(const Program& program, Thread& thread, unsigned char byte) {
  const State& s = program.state(thread.state);
  if (s.consume == Consume::kKey) {
    if (static_cast<unsigned char>(s.node->key()[thread.sub]) != byte) return false;
    ++thread.sub;
    return true;
  }
  thread.state = s.next;
  thread.sub = 0;
  return true;
}

}  // namespace turnout

#endif
