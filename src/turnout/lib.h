#ifndef TURNOUT_LIB_H
#define TURNOUT_LIB_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "turnout/interrupt.h"
#include "turnout/lookup.h"
#include "turnout/node.h"
#include "turnout/parser.h"
#include "turnout/program.h"
#include "turnout/small_vector.h"
#include "turnout/static_index.h"

namespace turnout {

// A word the table keeps beside each route's value and each pooled name for
// its host, which alone gives it a meaning (an R host notes there the R
// string it made of the text). The table stores it, moves it along with its
// text and never reads it; a new text comes with an empty slot, and a host
// that notes something for a text empties the slot when the text changes.
using HostSlot = const void*;

// One stored route: what a match reads of it, in 16 bytes, so that a cache
// line holds four. Its value and the tokens of the pattern that last set it
// are kept apart (Turnout::value, Turnout::tokens).
struct Route {
  HostSlot value_slot = nullptr;
  // Its parameter names in pattern order: a run of the table's name runs.
  std::uint32_t first_name = 0;
  std::uint32_t name_count = 0;
};

// A parameter name, as a range of the table's name bytes, with the host's
// slot for it. The pool holds each name once, however many routes use it,
// and a name in the pool never changes.
struct NameSpan {
  std::size_t offset;
  std::size_t size;
  HostSlot slot = nullptr;
  // Whether it is valid UTF-8, worked out once rather than on every match.
  bool valid = true;
};

// A parameter of a match: its name and the text it captured.
struct Param {
  std::string_view name;
  std::string_view value;
  // The name's place in the table's pool of names.
  std::size_t name_index;
};

using Params = SmallVector<Param, 8>;

// The result of a successful lookup. It refers into the table and into the
// looked-up path, so it is valid only while neither changes.
struct RouteMatch {
  std::size_t id = 0;                         // the route's number
  std::size_t route_place = 0;                // where the table keeps the route (see Turnout)
  const std::string* stored_value = nullptr;  // read through value()
  HostSlot value_slot = nullptr;              // the route's, as the table holds it
  // One entry per capture in pattern order: a slice of the path, or nothing
  // where that slice is not valid UTF-8.
  SmallVector<std::optional<std::string_view>, 8> captured;
  // The route's parameter names, in the table's name bytes.
  const char* name_bytes = nullptr;
  const NameSpan* name_pool = nullptr;       // the table's pool of names
  const std::uint32_t* name_runs = nullptr;  // places in the pool, per route
  std::size_t first_name = 0;                // the route's first place in the runs
  std::size_t name_count = 0;

  // The route's value. Only a host without its own form of it reads it, so a
  // match leaves it where it is.
  std::string_view value() const { return *stored_value; }

  // (name, value) pairs in pattern order; a pair whose name or value is not
  // valid UTF-8 is left out.
  Params params() const;

  // Calls `f(place, name, value)` for each pair of params() in turn, with the
  // name's place and entry in the pool, until `f` returns false; returns
  // whether it went through them all.
  template <typename F>
  bool each_param(F&& f) const {
    const std::size_t n = std::min(name_count, captured.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (!captured[i].has_value()) continue;
      const std::uint32_t place = name_runs[first_name + i];
      const NameSpan& name = name_pool[place];
      if (name.valid && !f(place, name, *captured[i])) return false;
    }
    return true;
  }
};

// What an insertion replaced: the pattern (written back as text) and the
// value that route `route` had before.
struct Replaced {
  std::size_t route;
  std::string pattern;
  std::string value;
};

// The route table: numbered routes and the tree that finds them.
//
// Routes are numbered 0, 1, ... in the order they came, without a gap, and
// a removal moves the routes after it down by one. So that it moves nothing
// else, each route is kept at a place of its own, which the tree's nodes
// name and which stays the route's while it lives; a place that a removal
// frees goes to the next new route.
class Turnout {
 public:
  Turnout() = default;

  // Adds a route, or replaces the value (and, for a non-empty pattern, the
  // tokens) of the route that the pattern reaches. Returns its number.
  std::size_t insert(std::string_view pattern, std::string value, const InterruptCheck& interrupt = {});

  // A route taken out of the table: the number it had, and its value.
  struct Removed {
    std::size_t number;
    std::string value;
  };
  // Takes out the route that an insertion of `pattern` would replace (the
  // one that ends where the pattern's tokens end), or returns nothing and
  // changes nothing when there is none. The routes after it move down by
  // one, and the table is then the one that inserting the remaining routes'
  // patterns anew, in route order, builds; but for nodes that earlier
  // patterns of a replaced route split apart, which stay split, as they do
  // in the table (remove.cpp says more). `interrupt` is called now and then
  // while the table is unchanged; if it throws, the table stays as it was.
  std::optional<Removed> remove(std::string_view pattern, const InterruptCheck& interrupt = {});
  // The number of the route that remove(pattern) would take out.
  std::optional<std::size_t> route_of(std::string_view pattern, const InterruptCheck& interrupt = {});

  // Fills `match` in place and returns true when a route matches `path`;
  // otherwise returns false and leaves `match` in no particular state.
  // `report`, when given, receives the work the lookup counted.
  bool find(std::string_view path, RouteMatch& match, const InterruptCheck& interrupt = {},
            FindReport* report = nullptr) const;
  std::optional<RouteMatch> find(std::string_view path, const InterruptCheck& interrupt = {},
                                 FindReport* report = nullptr) const;

  // The number the next new route gets, which is also the number of routes.
  std::size_t id() const { return order_.size(); }
  const std::string& value(std::size_t id) const { return values_[order_[id]]; }
  // The tokens of the pattern that last set route `id`.
  const PatternTokens& tokens(std::size_t id) const { return tokens_[order_[id]]; }
  // The number of the route kept at `place` (a node's route), or kNoRoute.
  std::size_t number_at(std::size_t place) const { return numbers_[place] == kFreePlace ? kNoRoute : numbers_[place]; }
  // Where route `id` is kept.
  std::size_t place_of(std::size_t id) const { return order_[id]; }
  // Places given out so far, free ones included.
  std::size_t place_count() const { return routes_.size(); }
  const Node& node() const { return node_; }
  std::size_t node_count() const { return node_ids_.live; }
  // Every node's id is below this.
  std::size_t node_id_limit() const { return node_ids_.next; }
  // Every replacement, in the order the insertions made them; an insertion
  // that changed neither the route's pattern nor its value replaced nothing.
  // A removal takes the route's own with it.
  const std::vector<Replaced>& replaced() const { return replaced_; }
  // The program of the table's lookups, compiled when a lookup first needs a
  // search after a change, and dropped by the next change.
  const Program& program(const InterruptCheck& interrupt = {}) const;
  // The size of the pool of parameter names that matches point into.
  std::size_t name_span_count() const { return names_.size(); }
  // Where each pooled name is in the pool, by its text.
  using NamePlaces = std::unordered_map<std::string, std::uint32_t>;
  const NamePlaces& name_places() const { return name_places_; }
  // The host's slots of the value of the route at `place` (a RouteMatch's
  // route_place) and of the name at `index` of the pool (a Param's name_index).
  void set_value_slot(std::size_t place, HostSlot slot) { routes_[place].value_slot = slot; }
  void set_name_slot(std::size_t index, HostSlot slot) { names_[index].slot = slot; }

  // The table as text: a header with every route, then a drawing of the tree.
  // Throws std::length_error when the text would exceed `max_size` bytes, so
  // a host passes the longest text it can take, and a text too long for it
  // is never built.
  // `interrupt` is called now and then on a large table; if it throws, no
  // text is made.
  std::string debug_text(std::size_t max_size = std::string::npos, const InterruptCheck& interrupt = {}) const;

 private:
  std::size_t insert_parsed(PatternTokens tokens, bool empty_pattern, std::string value,
                            const InterruptCheck& interrupt);
  // One step of a path down the tree: the node, its parent, and its place
  // among the parent's literal or parameter children.
  struct PathStep {
    Node* node;
    Node* parent;
    bool parameter;
    std::size_t index;
  };
  bool follow(const PatternTokens& tokens, std::vector<PathStep>& path, std::vector<const Node*>* text_breaks,
              const InterruptCheck& interrupt);
  std::optional<Removed> remove_in_place(std::size_t number, std::vector<PathStep>& path,
                                         const InterruptCheck& interrupt);
  std::optional<Removed> rebuild_without(std::size_t number, const InterruptCheck& interrupt);
  // Frees the place of route `number`, which went, and moves the routes
  // after it down by one.
  void forget_route(std::size_t number) noexcept;
  // Keeps a note of what a route's tokens are (for removal) as they come and go.
  void note_tokens(std::size_t place, const PatternTokens* before, const PatternTokens& after) noexcept;
  // What add_names did: the sizes before, and the entries new to the name index.
  struct NamesMark {
    std::size_t runs = 0;
    std::size_t names = 0;
    std::size_t bytes = 0;
    std::vector<const NamePlaces::value_type*> places;
  };
  std::size_t add_names(const PatternTokens& tokens, NamesMark& mark, const InterruptCheck& interrupt);
  // Takes back what add_names did.
  void drop_names(const NamesMark& mark) noexcept;
  void index_static(bool pattern_static, const PatternTokens& tokens, const Node& end, bool root_was_empty);
  void fill(RouteMatch& match, std::size_t id) const;

  static constexpr std::uint32_t kFreePlace = 0xFFFFFFFFu;
  // By place: what a match reads of a route, its value, its tokens, and its
  // number (kFreePlace where no route is).
  std::vector<Route> routes_;
  std::vector<std::string> values_;
  std::vector<PatternTokens> tokens_;
  std::vector<std::uint32_t> numbers_;
  // By number: each route's place.
  std::vector<std::uint32_t> order_;
  std::vector<std::uint32_t> free_places_;
  Node node_;
  NodeIds node_ids_;
  // Parameter names, each once, and each route's names as places among them:
  // a lookup reads the few names that many routes share.
  std::string name_bytes_;
  std::vector<NameSpan> names_;
  std::vector<std::uint32_t> name_runs_;
  // Where each name is in the pool: one entry per name in it.
  NamePlaces name_places_;
  // Paths that reach a route over literal nodes only, answered without a search.
  StaticIndex static_;
  // For removal: the places of the routes whose tokens hold two texts in a
  // row (the tree keeps a boundary there), in order, and how many routes
  // begin with text, by first byte.
  std::vector<std::uint32_t> split_text_routes_;
  std::array<std::uint32_t, 256> string_first_{};
  std::vector<Replaced> replaced_;
  // The walk an insertion makes to the route it would replace: kept, so
  // that each insertion does not allocate its own.
  std::vector<PathStep> walk_;
  mutable std::shared_ptr<const Program> program_;
};

// parse_pattern that lets the host stop the parse of a huge pattern.
PatternTokens parse_interruptibly(std::string_view pattern, const InterruptCheck& interrupt);

// Whether `tokens` hold two texts in a row.
bool has_split_text(const PatternTokens& tokens);
// The first byte of a pattern that begins with text, or -1.
int first_text_byte(const PatternTokens& tokens);

}  // namespace turnout

#endif
