// Compiling the tree into the program of its lookup. Each rule of the search
// is written here once, as the alternatives of the states of a node.
#include "turnout/program.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "turnout/dfa.h"
#include "turnout/rules.h"

namespace turnout {
namespace {

// The last literal child when its key is exactly "/": the only child through
// which a parameter's rest can go on where the path lacks its "/".
const Node* slash_only_child(const Node& node) {
  const Node* slash = node.slash_child();
  return slash != nullptr && slash->key_size() == 1 ? slash : nullptr;
}

// Where a node stands in the tree, as far as its states depend on it.
struct Place {
  const Node* node;
  const Node* parent;   // null for the root
  std::uint32_t depth;  // parameters above it
};

class Compiler {
 public:
  Compiler(std::vector<State>& states, std::vector<Alt>& alts, std::vector<std::uint32_t>& key_state,
           const InterruptCheck& interrupt)
      : states_(states), alts_(alts), key_state_(key_state), interrupt_(interrupt) {}

  // Lists the nodes and makes room for every state of each, so that the
  // alternatives can name the states of children not yet filled in.
  void lay_out(const Node& root) {
    std::vector<Place> stack{Place{&root, nullptr, 0}};
    std::uint32_t max_id = 0;
    while (!stack.empty()) {
      const Place place = stack.back();
      stack.pop_back();
      places_.push_back(place);
      max_id = std::max(max_id, place.node->id);
      const std::uint32_t below = place.depth + (place.node->is_param ? 1 : 0);
      depth_ = std::max<std::size_t>(depth_, below);
      for (const Node& child : place.node->literals) stack.push_back(Place{&child, place.node, below});
      for (const Node& child : place.node->parameters()) stack.push_back(Place{&child, place.node, below});
      tick();
    }
    first_.assign(std::size_t{max_id} + 1, kNoState);
    variant_.assign(std::size_t{max_id} + 1, kNoState);
    key_state_.assign(std::size_t{max_id} + 1, kNoState);
    for (const Place& place : places_) {
      const Node& node = *place.node;
      first_[node.id] = static_cast<std::uint32_t>(states_.size());
      if (!node.is_param) {
        key_state_[node.id] = add_index(node, Role::kKey, Consume::kKey, place.depth);
        add(node, Role::kAfterKey, Consume::kNone, place.depth);
        if (place.parent != nullptr && place.parent->is_param && place.parent->kind == ParamKind::OneOrMore) {
          variant_[node.id] = add_index(node, Role::kKeyNotLast, Consume::kKey, place.depth);
        } else if (takes_missing_slash(place)) {
          variant_[node.id] = add_index(node, Role::kSlashOrSegment, Consume::kNone, place.depth);
        }
      } else {
        add(node, Role::kParameter, Consume::kNone, place.depth).opens_value = true;
        const bool repeat = is_repeat_kind(node.kind);
        for (std::size_t i = 0; i < node.literals.size(); ++i) {
          add(node, Role::kScan, repeat ? Consume::kAny : Consume::kNotSlash, place.depth);
        }
        if (node.kind == ParamKind::OneOrMore) {
          for (std::size_t i = 0; i < node.literals.size(); ++i)
            add(node, Role::kScanFirst, Consume::kAny, place.depth);
        }
        if (!repeat && node.parameter_count() != 0) {
          add(node, Role::kOneByte, Consume::kAny, place.depth);
          add(node, Role::kAfterOneByte, Consume::kNone, place.depth);
        }
        if (!repeat && takes_whole_rest(node)) add(node, Role::kWholeRest, Consume::kNotSlash, place.depth);
      }
      tick();
    }
    for (State& state : states_) {
      state.id = static_cast<std::uint32_t>(id_count_);
      id_count_ += state.consume == Consume::kKey ? state.node->key_size() + 1 : 1;
      // Dense ids are kept in 32 bits.
      if (id_count_ >= kNoState) throw std::length_error("the route table is too large to search");
    }
  }

  // Fills in every state's alternatives and consuming way.
  void fill() {
    for (const Place& place : places_) {
      if (place.node->is_param) {
        fill_parameter(*place.node);
      } else {
        fill_literal(*place.node);
      }
      tick();
    }
  }

  std::uint32_t start(const Node& root) const {
    return variant_[root.id] != kNoState ? variant_[root.id] : key_state_[root.id];
  }
  std::size_t id_count() const { return id_count_; }
  std::size_t depth() const { return depth_; }

 private:
  // The root, and the slash child of a parameter that can hand on the path
  // where it lacks the "/": entered there, a key of "/" that does not match
  // still lets the node's segment parameters try the same rest.
  static bool takes_missing_slash(const Place& place) {
    if (place.node->key() != "/") return false;
    if (place.parent == nullptr) return true;
    return place.parent->is_param &&
           (place.parent->kind == ParamKind::OptionalSegment || place.parent->kind == ParamKind::ZeroOrMoreSegment) &&
           slash_only_child(*place.parent) == place.node;
  }

  // A segment value that takes the rest where it holds no "/": to end on the
  // node's route, or for OptionalSegment to go on in its slash child.
  static bool takes_whole_rest(const Node& node) {
    return node.has_route() || (node.kind == ParamKind::OptionalSegment && slash_only_child(node) != nullptr);
  }

  State& add(const Node& node, Role role, Consume consume, std::uint32_t depth) {
    if (states_.size() >= kNoState - 1) throw std::length_error("the route table is too large to search");
    states_.push_back(State{&node, 0, 0, kNoState, 0, depth, consume, role, false});
    return states_.back();
  }
  std::uint32_t add_index(const Node& node, Role role, Consume consume, std::uint32_t depth) {
    add(node, role, consume, depth);
    return static_cast<std::uint32_t>(states_.size() - 1);
  }

  // Where the search enters a node from its parent: its key, or the
  // parameter's value.
  std::uint32_t entry(const Node& node) const { return node.is_param ? first_[node.id] : key_state_[node.id]; }

  void begin(std::uint32_t state) {
    states_[state].first_alt = static_cast<std::uint32_t>(alts_.size());
    current_ = state;
  }
  void alt(Alt::Kind kind, Guard guard, Mark mark, std::uint32_t target, unsigned char byte = 0) {
    alts_.push_back(Alt{kind, guard, mark, byte, target});
    ++states_[current_].alt_count;
  }
  void go(Guard guard, Mark mark, std::uint32_t target, unsigned char byte = 0) {
    alt(Alt::kGoto, guard, mark, target, byte);
  }

  void fill_literal(const Node& node) {
    const std::uint32_t key = key_state_[node.id];
    const std::uint32_t after = key + 1;
    // The key, then everything past it.
    begin(key);
    go(Guard::kAlways, Mark::kNone, after);
    const std::uint32_t variant = variant_[node.id];
    if (variant != kNoState) {
      begin(variant);
      if (states_[variant].role == Role::kKeyNotLast) {
        // A OneOrMore value leaves the child's key less than the whole rest.
        go(Guard::kNotAtEnd, Mark::kNone, after);
      } else {
        // The "/" is there: the key. It is not: the segment parameters, on
        // the same rest.
        go(Guard::kByte, Mark::kNone, key, '/');
        for (const Node& child : node.parameters()) {
          if (is_segment_kind(child.kind)) go(Guard::kNotSlash, Mark::kNone, entry(child));
        }
      }
    }
    // Past the key: the route where the path ends; the one literal child that
    // begins with the next byte; the parameter children by kind.
    begin(after);
    if (node.has_route()) alt(Alt::kMatch, Guard::kAtEnd, Mark::kNone, static_cast<std::uint32_t>(node.route()));
    if (!node.literals.empty()) alt(Alt::kDispatch, Guard::kNotAtEnd, Mark::kNone, after);
    for (const Node& child : node.parameters()) {
      go(never_empty_at_end(child.kind) ? Guard::kNotAtEnd : Guard::kAlways, Mark::kNone, entry(child));
    }
  }

  void fill_parameter(const Node& node) {
    const bool repeat = is_repeat_kind(node.kind);
    const std::uint32_t entered = first_[node.id];
    std::uint32_t next = entered + 1;
    const std::size_t literal_count = node.literals.size();
    const std::uint32_t scans = next;
    next += static_cast<std::uint32_t>(literal_count);
    std::uint32_t first_scans = kNoState;
    if (node.kind == ParamKind::OneOrMore) {
      first_scans = next;
      next += static_cast<std::uint32_t>(literal_count);
    }
    std::uint32_t one_byte = kNoState;
    if (!repeat && node.parameter_count() != 0) {
      one_byte = next;
      next += 2;
    }
    const std::uint32_t whole = !repeat && takes_whole_rest(node) ? next : kNoState;
    const Node* slash = slash_only_child(node);
    const std::uint32_t route = node.has_route() ? static_cast<std::uint32_t>(node.route()) : kNoState;

    begin(entered);
    if (repeat) {
      fill_repeat_entry(node, route, scans, first_scans, slash);
    } else {
      fill_segment_entry(node, route, scans, one_byte, whole, slash);
    }

    // A value that runs on towards a literal child: the child where its first
    // byte is, shortest value first; a segment's value stops at its first "/".
    for (std::size_t i = 0; i < literal_count; ++i) {
      const Node& child = node.literals[i];
      begin(scans + static_cast<std::uint32_t>(i));
      states_[current_].next = current_;
      go(Guard::kByte, Mark::kEnd, key_state_[child.id], child.first_key_byte());
      if (first_scans != kNoState) {
        begin(first_scans + static_cast<std::uint32_t>(i));
        states_[current_].next = scans + static_cast<std::uint32_t>(i);
        go(Guard::kByte, Mark::kEnd, variant_[child.id], child.first_key_byte());
      }
    }
    if (one_byte != kNoState) {
      // One byte, whatever it is, then the parameter children.
      begin(one_byte);
      states_[current_].next = one_byte + 1;
      begin(one_byte + 1);
      for (const Node& child : node.parameters()) {
        go(never_empty_at_end(child.kind) ? Guard::kNotAtEnd : Guard::kAlways, Mark::kEnd, entry(child));
      }
    }
    if (whole != kNoState) {
      // The rest holds no "/": the route, or OptionalSegment's slash child,
      // which lets its segment parameters try the end of the path.
      begin(whole);
      states_[current_].next = whole;
      if (route != kNoState) {
        alt(Alt::kMatch, Guard::kAtEnd, Mark::kEnd, route);
      } else {
        go(Guard::kAtEnd, Mark::kEnd, variant_[slash->id]);
      }
    }
  }

  // Normal, Optional and OptionalSegment.
  void fill_segment_entry(const Node& node, std::uint32_t route, std::uint32_t scans, std::uint32_t one_byte,
                          std::uint32_t whole, const Node* slash) {
    // The path is used up: the parameter children that can be empty there,
    // the route, OptionalSegment's slash child; the value is empty.
    if (node.kind != ParamKind::Normal) {
      for (const Node& child : node.parameters()) {
        if (!never_empty_at_end(child.kind)) go(Guard::kAtEnd, Mark::kEmpty, entry(child));
      }
      if (route != kNoState) alt(Alt::kMatch, Guard::kAtEnd, Mark::kEmpty, route);
      if (node.kind == ParamKind::OptionalSegment && slash != nullptr) {
        go(Guard::kAtEnd, Mark::kEmpty, variant_[slash->id]);
      }
    }
    // Text after the value, each literal child in order.
    for (std::size_t i = 0; i < node.literals.size(); ++i) {
      go(Guard::kNotAtEnd, Mark::kNone, scans + static_cast<std::uint32_t>(i));
    }
    // A parameter right after this one: the value takes one byte.
    if (one_byte != kNoState) go(Guard::kNotAtEnd, Mark::kNone, one_byte);
    // Optional kinds: an empty value before a parameter child.
    if (may_be_empty_before_parameter(node.kind)) {
      for (const Node& child : node.parameters()) go(Guard::kNotAtEnd, Mark::kEmpty, entry(child));
    }
    // The value takes the rest, when that holds no "/". With a "/" in the
    // rest, going on in the slash child there is what the scan towards that
    // child has tried already.
    if (whole != kNoState) go(Guard::kNotAtEnd, Mark::kNone, whole);
  }

  // OneOrMore, ZeroOrMore and ZeroOrMoreSegment.
  void fill_repeat_entry(const Node& node, std::uint32_t route, std::uint32_t scans, std::uint32_t first_scans,
                         const Node* slash) {
    if (!node.has_children()) {
      // The value is the rest of the path, whatever it holds.
      if (route != kNoState) {
        if (node.kind != ParamKind::OneOrMore) alt(Alt::kMatch, Guard::kAtEnd, Mark::kEmpty, route);
        alt(Alt::kMatchRest, Guard::kNotAtEnd, Mark::kRest, route);
      }
      return;
    }
    // The path is used up: only ZeroOrMoreSegment goes on, in its slash
    // child. A repeat with children never ends on its own route.
    const bool segment = node.kind == ParamKind::ZeroOrMoreSegment && slash != nullptr;
    if (segment) go(Guard::kAtEnd, Mark::kEmpty, variant_[slash->id]);
    // Parameter children of these kinds are never tried.
    if (node.literals.empty()) return;
    for (std::size_t i = 0; i < node.literals.size(); ++i) {
      go(Guard::kNotAtEnd, Mark::kNone,
         (first_scans != kNoState ? first_scans : scans) + static_cast<std::uint32_t>(i));
    }
    // ZeroOrMoreSegment: the slash child on the whole rest, the value empty.
    // Where the rest begins with "/" the scan has tried that child right
    // here, so only a rest without it is left: the segment parameters below.
    if (segment) go(Guard::kNotSlash, Mark::kEmpty, variant_[slash->id]);
  }

  void tick() {
    if (++ticks_ % kInterruptEvery == 0) interrupt_();
  }

  std::vector<State>& states_;
  std::vector<Alt>& alts_;
  std::vector<std::uint32_t>& key_state_;
  const InterruptCheck& interrupt_;
  std::vector<Place> places_;
  std::vector<std::uint32_t> first_;    // by node id: the node's first state
  std::vector<std::uint32_t> variant_;  // by node id: kKeyNotLast or kSlashOrSegment
  std::uint32_t current_ = 0;
  std::size_t id_count_ = 0;
  std::size_t depth_ = 0;
  std::size_t ticks_ = 0;
};

}  // namespace

Program::Program(const Node& root, const InterruptCheck& interrupt) {
  Compiler compiler(states_, alts_, key_state_, interrupt);
  compiler.lay_out(root);
  compiler.fill();
  start_ = compiler.start(root);
  id_count_ = compiler.id_count();
  depth_ = compiler.depth();

  // Every byte that a state consumes or a guard names is told apart from the
  // others; the rest share one class.
  bool distinct[256] = {};
  distinct[static_cast<unsigned char>('/')] = true;
  for (const State& state : states_) {
    for (char c : key(state)) distinct[static_cast<unsigned char>(c)] = true;
  }
  for (const Alt& a : alts_) {
    if (a.guard == Guard::kByte) distinct[a.byte] = true;
  }
  int shared = -1;
  for (int b = 0; b < 256; ++b) {
    if (distinct[b]) {
      class_of_[b] = static_cast<unsigned char>(class_count_);
      class_byte_[class_count_++] = static_cast<unsigned char>(b);
    } else {
      if (shared < 0) {
        shared = static_cast<int>(class_count_);
        class_byte_[class_count_++] = static_cast<unsigned char>(b);
      }
      class_of_[b] = static_cast<unsigned char>(shared);
    }
  }
}

Program::~Program() = default;

std::size_t Program::memory() const {
  return states_.capacity() * sizeof(State) + alts_.capacity() * sizeof(Alt) +
         key_state_.capacity() * sizeof(std::uint32_t) + sizeof(*this) + (dfa_ ? dfa_->memory() : 0);
}

DfaCache& Program::dfa_cache() const {
  if (!dfa_) dfa_ = std::make_unique<DfaCache>(*this);
  return *dfa_;
}

}  // namespace turnout
