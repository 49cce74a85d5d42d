#ifndef TURNOUT_NODE_H
#define TURNOUT_NODE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "turnout/parser.h"
#include "turnout/small_vector.h"

namespace turnout {

constexpr std::size_t kNoRoute = static_cast<std::size_t>(-1);

// One node of the route tree: a compressed prefix tree over the literal bytes
// of the patterns, in which each parameter is a node keyed by its kind alone.
struct Node {
  static Node make_literal(std::string key);
  static Node make_parameter(ParamKind kind);

  Node() = default;
  Node(Node&&) noexcept = default;
  Node& operator=(Node&& other) noexcept;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  // Tears the subtree down without recursion: a chain can be millions deep.
  ~Node();

  bool has_route() const { return route != kNoRoute; }
  bool has_children() const { return !literals.empty() || !parameters.empty(); }

  // The literal child whose key begins with `byte`, if any.
  const Node* literal_child(unsigned char byte) const;
  // The last literal child when its key begins with "/".
  const Node* slash_child() const;

  std::string key;       // literal bytes; empty for parameter nodes and the fresh root
  std::uint32_t id = 0;  // unique within its tree, so that a search can index per-node state
  bool is_param = false;
  ParamKind kind = ParamKind::Normal;  // meaningful for parameter nodes only
  std::size_t route = kNoRoute;
  // Literal children in first_byte_order, with their first bytes alongside for
  // a quick scan; parameter children by ascending kind, at most one per kind.
  std::vector<Node> literals;
  std::string first_bytes;
  std::vector<Node> parameters;
};

// The order of literal children by first byte: "/" after every other byte,
// the rest by unsigned value.
bool first_byte_order(unsigned char a, unsigned char b);

// Walks a token sequence into the tree and returns its end node (the root for
// no tokens). Counts the nodes it makes in `created`, which also numbers them.
// When it throws, the tree and `created` are as they were.
Node& insert_tokens(Node& root, const PatternTokens& tokens, std::size_t& created);

// A half-open byte range of the looked-up path.
struct Capture {
  std::size_t start;
  std::size_t end;
};

using Captures = SmallVector<Capture, 8>;

// A lookup starts remembering which (node, offset) pairs failed once it has
// done a certain amount of work (a unit per search step or per 64 bytes
// scanned): ordinary lookups never need the memory, and with it no path can
// make the search exponential. A search that visits each node of a large
// tree once is no threat, so the allowance grows with the tree.
constexpr std::size_t kMemoAfterSteps = 1024;

constexpr std::size_t memo_allowance(std::size_t node_count) {
  return node_count > kMemoAfterSteps / 2 ? 2 * node_count : kMemoAfterSteps;
}

struct FindOptions {
  std::size_t memo_after_steps = kMemoAfterSteps;
};

// Depth-first lookup of `path` from `root`. On success returns the route
// number and leaves one capture per parameter of the matched chain in
// `captures`, deepest first; on failure returns nothing and leaves it empty.
std::optional<std::size_t> find(const Node& root, std::string_view path, Captures& captures,
                                const FindOptions& options = FindOptions());

}  // namespace turnout

#endif
