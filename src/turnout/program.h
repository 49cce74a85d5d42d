// The lookup rules, compiled once per table into a program that every engine
// runs on.
//
// The program is a nondeterministic automaton over the bytes of the path.
// Each state belongs to one node of the tree and stands for one rule of the
// search there (what a literal node does past its key, how a parameter's
// value runs on towards a literal child, ...). A state has an ordered list of
// alternatives that consume nothing, each behind a guard that looks at the
// next byte of the path, and at most one way on that consumes one byte; the
// alternatives come first. Trying the alternatives depth first, in order,
// with the consuming way last, is the search that defines a lookup's result;
// the engines (lookup.cpp) only differ in how they remember what they tried.
//
// Whether the search succeeds from a state depends only on the state and the
// offset in the path: a parameter's value is a capture, not part of the state.
// The alternatives never loop without consuming. These two facts are what
// make the memory of the backtracking engine, the deduplication of threads in
// the simulation and the states of the DFA exact.
#ifndef TURNOUT_PROGRAM_H
#define TURNOUT_PROGRAM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "turnout/interrupt.h"
#include "turnout/node.h"

namespace turnout {

constexpr std::uint32_t kNoState = 0xFFFFFFFFu;

class DfaCache;

// What an alternative requires of the next byte of the path.
enum class Guard : std::uint8_t {
  kAlways,
  kAtEnd,     // there is none: the path is used up
  kNotAtEnd,  // there is one
  kNotSlash,  // there is none, or it is not "/"
  kByte,      // it is the alternative's `byte`
};

// What taking an alternative does to the value of the parameter that the
// state belongs to.
enum class Mark : std::uint8_t {
  kNone,
  kEnd,    // the value ends here
  kEmpty,  // the value is empty
  kRest,   // the value is the rest of the path
};

// How a state consumes a byte, after its alternatives.
enum class Consume : std::uint8_t {
  kNone,
  kKey,       // a literal node's key, one byte at a time; the alternatives come after the whole key
  kNotSlash,  // any byte but "/", staying in `next`
  kAny,       // any byte, going to `next`
};

// The rule a state stands for. Engines do not read it; traces and the
// analysis of a table do.
enum class Role : std::uint8_t {
  kKey,             // a literal node's key
  kKeyNotLast,      // the same, where the key may not end the path (a OneOrMore value's first offset)
  kAfterKey,        // past a literal node's key: its route, its literal children, its parameter children
  kSlashOrSegment,  // a literal node whose key is "/", where the path may lack that "/"
  kParameter,       // a parameter node: its value begins here
  kScan,            // a value that runs on towards one literal child
  kScanFirst,       // the same at a OneOrMore value's first offset
  kOneByte,         // a value of one byte before a parameter child
  kAfterOneByte,    // that byte taken
  kWholeRest,       // a segment value that takes the rest of the path
};

struct Alt {
  enum Kind : std::uint8_t {
    kGoto,       // go on in `target`
    kDispatch,   // go on in the literal child that begins with the next byte (Program::dispatch)
    kMatch,      // the route `target`
    kMatchRest,  // the route `target`, its value taking the rest of the path
  };
  Kind kind;
  Guard guard;
  Mark mark;
  unsigned char byte;  // for Guard::kByte
  std::uint32_t target;
};

struct State {
  const Node* node;
  std::uint32_t first_alt;
  std::uint32_t alt_count;
  std::uint32_t next;   // where a consumed byte leads (kNotSlash, kAny)
  std::uint32_t id;     // the first of its dense ids: a key takes one per byte and one past its end
  std::uint32_t depth;  // parameters above this state's node; for a parameter's states, the slot of its value
  Consume consume;
  Role role;
  bool opens_value;  // entering it begins the value of its parameter
};

// Whether `guard` lets an alternative be taken; `next` is the next byte of the
// path, or -1 where the path is used up.
inline bool passes(Guard guard, unsigned char byte, int next) {
  switch (guard) {
    case Guard::kAlways: return true;
    case Guard::kAtEnd: return next < 0;
    case Guard::kNotAtEnd: return next >= 0;
    case Guard::kNotSlash: return next != '/';
    case Guard::kByte: return next == byte;
  }
  return false;
}

class Program {
 public:
  // Compiles the search below `root`. Calls `interrupt` now and then on a
  // large tree; if it throws, nothing is left behind.
  explicit Program(const Node& root, const InterruptCheck& interrupt = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  std::uint32_t start() const { return start_; }
  const State& state(std::uint32_t index) const { return states_[index]; }
  const Alt* alts(const State& state) const { return alts_.data() + state.first_alt; }
  std::size_t state_count() const { return states_.size(); }
  std::size_t alt_count() const { return alts_.size(); }
  // Dense ids: one per state, and one more per byte of each key state.
  std::size_t id_count() const { return id_count_; }
  // The most parameters on one chain of the tree: the slots of a match's values.
  std::size_t depth() const { return depth_; }

  // The key a key state consumes (empty for other states).
  std::string_view key(const State& state) const {
    return state.consume == Consume::kKey ? state.node->key() : std::string_view();
  }
  // For kDispatch: the key state of the literal child of `state`'s node that
  // begins with `byte`, or kNoState.
  std::uint32_t dispatch(const State& state, unsigned char byte) const {
    const Node* child = state.node->literal_child(byte);
    return child == nullptr ? kNoState : key_state_[child->id];
  }

  // Bytes that no state tells apart share a class; the DFA steps by class.
  std::size_t class_count() const { return class_count_; }
  unsigned char byte_class(unsigned char byte) const { return class_of_[byte]; }
  // A byte of class `c`.
  unsigned char class_byte(std::size_t c) const { return class_byte_[c]; }

  // The memory the program holds, in bytes, its DFA's states included.
  std::size_t memory() const;

  // The states of the DFA, kept for the lookups that follow; made when first
  // needed.
  DfaCache& dfa_cache() const;

 private:
  std::vector<State> states_;
  std::vector<Alt> alts_;
  std::vector<std::uint32_t> key_state_;  // by node id: a literal node's key state
  std::uint32_t start_ = kNoState;
  std::size_t id_count_ = 0;
  std::size_t depth_ = 0;
  std::size_t class_count_ = 0;
  unsigned char class_of_[256] = {};
  unsigned char class_byte_[256] = {};
  mutable std::unique_ptr<DfaCache> dfa_;
};

}  // namespace turnout

#endif
