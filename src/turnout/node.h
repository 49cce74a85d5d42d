#ifndef TURNOUT_NODE_H
#define TURNOUT_NODE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "turnout/bytes.h"
#include "turnout/interrupt.h"
#include "turnout/parser.h"

namespace turnout {

constexpr std::size_t kNoRoute = static_cast<std::size_t>(-1);

struct Node;

// The children of a node: what the tree needs of a vector, in 16 bytes
// rather than 24, so that more of a node's hot fields share a cache line.
// A node has at most 256 literal and 6 parameter children.
class NodeArray {
 public:
  NodeArray() = default;
  NodeArray(NodeArray&& other) noexcept;
  NodeArray& operator=(NodeArray&& other) noexcept;
  NodeArray(const NodeArray&) = delete;
  NodeArray& operator=(const NodeArray&) = delete;
  ~NodeArray();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Node* data() { return data_; }
  const Node* data() const { return data_; }
  Node* begin() { return data_; }
  const Node* begin() const { return data_; }
  // These need a whole Node, and are defined after it.
  Node* end();
  const Node* end() const;
  Node& operator[](std::size_t i);
  const Node& operator[](std::size_t i) const;
  Node& front() { return *data_; }
  const Node& front() const { return *data_; }
  Node& back();
  const Node& back() const;

  // Room for `n` children; throws std::bad_alloc and changes nothing when
  // there is none.
  void reserve(std::size_t n);
  // Moves `node` in before `at` and returns where it went; when the room
  // cannot be had, throws and changes nothing.
  Node* insert(Node* at, Node&& node);
  void push_back(Node&& node);
  void erase(Node* at) noexcept;
  void pop_back() noexcept;
  // Drops the children and keeps the room.
  void clear() noexcept;

 private:
  void reallocate(std::size_t capacity);

  Node* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
};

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
  bool has_children() const { return !literals.empty() || param_kinds != 0; }
  // The first byte of a key that is not empty, read beside the node's other
  // hot fields rather than from the key's bytes.
  unsigned char first_key_byte() const { return static_cast<unsigned char>(key_word); }

  // The literal child whose key begins with `byte`, if any.
  const Node* literal_child(unsigned char byte) const;
  // The last literal child when its key begins with "/".
  const Node* slash_child() const;

  // Whether the `left` bytes of `p` begin with the key, which is not empty.
  bool key_matches(const char* p, std::size_t left) const;

  // Sets the key and the word that mirrors it.
  void set_key(std::string text) noexcept;
  // Brings what the node keeps about its children in step with them: the
  // first-byte word or index (which must exist already when there are more
  // than kWordChildren literal children) and `param_kinds`.
  void index_children() noexcept;

  // Up to this many literal children are found through `first_word`.
  static constexpr std::size_t kWordChildren = 8;

  // What a visit reads comes first, close together: the node's sort, the
  // words of its key and of its children's first bytes, which kinds of
  // parameter children it has, its literal children, and its key's pointer
  // and size (a string keeps its size right after its pointer). Aligning
  // nodes to cache lines was tried: the padding cost more than it saved.
  bool is_param = false;
  ParamKind kind = ParamKind::Normal;  // meaningful for parameter nodes only
  // How far to shift a word's difference from `key_word` so that only the
  // key's bytes remain: 64 - 8 * key length, or 0 for keys of 8 bytes and more.
  std::uint8_t key_shift = 0;
  // Bit k set when a parameter child of kind k is there.
  std::uint8_t param_kinds = 0;
  std::uint32_t id = 0;  // unique within its tree, so that a search can index per-node state
  // The first bytes of the literal children, the first lowest, while there
  // are at most kWordChildren of them; zero above the last.
  std::uint64_t first_word = 0;
  // The key's first eight bytes, the first lowest, zero above its end.
  std::uint64_t key_word = 0;
  // Literal children in first_byte_order.
  NodeArray literals;
  std::string key;  // literal bytes; empty for parameter nodes and the fresh root
  std::size_t route = kNoRoute;
  // With more than kWordChildren literal children: the place among them of
  // the child that each byte would begin (any place when none does, so a hit
  // is confirmed against the child's key). Null otherwise.
  std::unique_ptr<std::uint8_t[]> first_index;
  // Parameter children by ascending kind, at most one per kind.
  NodeArray parameters;
};

inline Node* NodeArray::end() { return data_ + size_; }
inline const Node* NodeArray::end() const { return data_ + size_; }
inline Node& NodeArray::operator[](std::size_t i) { return data_[i]; }
inline const Node& NodeArray::operator[](std::size_t i) const { return data_[i]; }
inline Node& NodeArray::back() { return data_[size_ - 1]; }
inline const Node& NodeArray::back() const { return data_[size_ - 1]; }
inline void NodeArray::push_back(Node&& node) { insert(end(), std::move(node)); }

// Few children: their first bytes, read from one word in the node. A loop
// over them whose branches the processor learns beats matching all eight at
// once, whose answer comes later. Many children: the index.
inline const Node* Node::literal_child(unsigned char byte) const {
  // The count decides, not the index's pointer, which lies further away.
  const std::size_t n = literals.size();
  if (n <= kWordChildren) {
    for (std::size_t i = 0; i < n; ++i) {
      if (static_cast<unsigned char>(first_word >> (8 * i)) == byte) return &literals[i];
    }
    return nullptr;
  }
  const Node& child = literals[first_index[byte]];
  return child.first_key_byte() == byte ? &child : nullptr;
}

[[gnu::always_inline]] inline bool Node::key_matches(const char* p, std::size_t left) const {
  const std::size_t n = key.size();
  if (n > left) return false;
  const std::uint64_t word = left >= 8 ? load_u64(p) : load_up_to_8(p, left);
  if (((word ^ key_word) << key_shift) != 0) return false;
  return n <= 8 || same_bytes(p + 8, key.data() + 8, n - 8);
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
