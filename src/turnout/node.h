#ifndef TURNOUT_NODE_H
#define TURNOUT_NODE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "turnout/bytes.h"
#include "turnout/interrupt.h"
#include "turnout/parser.h"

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
  const Node* literal_child_among_many(unsigned char byte) const;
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

// Few children: a plain loop. Many: their first bytes eight at a time in
// one word, the last word overlapping the one before.
inline const Node* Node::literal_child(unsigned char byte) const {
  const char* bytes = first_bytes.data();
  const std::size_t n = first_bytes.size();
  if (n <= 8) {
    for (std::size_t i = 0; i < n; ++i) {
      if (static_cast<unsigned char>(bytes[i]) == byte) return &literals[i];
    }
    return nullptr;
  }
  return literal_child_among_many(byte);
}

// The order of literal children by first byte: "/" after every other byte,
// the rest by unsigned value.
bool first_byte_order(unsigned char a, unsigned char b);

// Walks a token sequence into the tree and returns its end node (the root for
// no tokens). Counts the nodes it makes in `created`, which also numbers them.
// When it throws, the tree and `created` are as they were.
// `interrupt` is called now and then on a long sequence; if it throws, the
// tree is left as it was.
Node& insert_tokens(Node& root, const PatternTokens& tokens, std::size_t& created,
                    const InterruptCheck& interrupt = {});

}  // namespace turnout

#endif
