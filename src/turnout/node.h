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
// Route numbers are kept in 32 bits; a table holds fewer routes than this.
constexpr std::size_t kMaxRoutes = 0xFFFFFFFFu;
// Keys are kept with a 32-bit size.
constexpr std::size_t kMaxKeySize = 0xFFFFFFFFu;

struct Node;

// The literal children of a node: what the tree needs of a vector, in 16
// bytes. A block for more than kIndexedAbove children begins with the
// 256-byte first-byte index (see Node::literal_child), so that the node need
// not point to it; the index lies in front of the children.
class NodeArray {
 public:
  static constexpr std::size_t kIndexedAbove = 8;
  static constexpr std::size_t kIndexBytes = 256;

  NodeArray() = default;
  NodeArray(NodeArray&& other) noexcept;
  NodeArray& operator=(NodeArray&& other) noexcept;
  NodeArray(const NodeArray&) = delete;
  NodeArray& operator=(const NodeArray&) = delete;
  ~NodeArray();

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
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

  // The first-byte index, there whenever the room is for more than
  // kIndexedAbove children; its contents are the owner's to keep.
  bool has_index() const { return capacity_ > kIndexedAbove; }
  std::uint8_t* index() { return reinterpret_cast<std::uint8_t*>(data_) - kIndexBytes; }
  const std::uint8_t* index() const { return reinterpret_cast<const std::uint8_t*>(data_) - kIndexBytes; }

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
  static void release(Node* data, std::size_t capacity) noexcept;

  Node* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
};

// A run of child nodes to read: the parameter children of a node.
class ChildSpan {
 public:
  ChildSpan(const Node* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Node* begin() const { return data_; }
  const Node* end() const;
  const Node& operator[](std::size_t i) const;

 private:
  const Node* data_;
  std::size_t size_;
};

// The number of kinds in a set of parameter kinds (six bits): two nibble
// lookups in constants, where a popcount would need a library call on
// processors without the instruction.
constexpr std::size_t kind_count(unsigned kinds) {
  return static_cast<std::size_t>((0x4332322132212110ULL >> (4 * (kinds & 15)) & 15) +
                                  (0x2110u >> (4 * ((kinds >> 4) & 3)) & 15));
}

// A key's bytes, owned, on their way into or out of a node: the first eight
// in place, all of them on the heap when there are more.
class NodeKey {
 public:
  NodeKey() = default;
  // Throws std::bad_alloc, or std::length_error for a key of 4 GiB or more.
  explicit NodeKey(std::string_view text);
  NodeKey(NodeKey&& other) noexcept;
  NodeKey& operator=(NodeKey&& other) noexcept;
  NodeKey(const NodeKey&) = delete;
  NodeKey& operator=(const NodeKey&) = delete;
  ~NodeKey() { delete[] heap_; }

 private:
  friend struct Node;
  char head_[8] = {};
  std::uint32_t size_ = 0;
  char* heap_ = nullptr;
};

// One node of the route tree: a compressed prefix tree over the literal bytes
// of the patterns, in which each parameter is a node keyed by its kind alone.
//
// A node is 64 bytes. A lookup's visit reads the sort, the key's first eight
// bytes and size, the route, the first bytes of the literal children and
// where they are, and which parameter children there are: all of it. Only a
// key longer than eight bytes sends it elsewhere for the rest. The blocks of
// children come from a pool of line-aligned blocks (block_pool.h), so that a
// visit reads one line.
struct Node {
  static Node make_literal(std::string_view key);
  static Node make_parameter(ParamKind kind);

  Node() = default;
  Node(Node&& other) noexcept;
  Node& operator=(Node&& other) noexcept;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  // Tears the subtree down without recursion: a chain can be millions deep.
  // A tree that branches needs room for a list of nodes to do so.
  ~Node();
  // Tears the subtree down with `room` for the list, which must have room
  // for every node below this one: it then allocates nothing.
  void tear_down(std::vector<Node>& room) noexcept;

  bool has_route() const { return route_ != kNoRoute32; }
  // Where the table keeps the route that ends here (its place), or kNoRoute.
  std::size_t route() const { return has_route() ? route_ : kNoRoute; }
  // `number` is below kMaxRoutes (the table checks before it places a route).
  void set_route(std::size_t number) noexcept { route_ = static_cast<std::uint32_t>(number); }
  void clear_route() noexcept { route_ = kNoRoute32; }
  bool has_children() const { return !literals.empty() || param_kinds != 0; }

  // The key: literal bytes; empty for parameter nodes and the fresh root.
  std::string_view key() const { return std::string_view(key_size_ > 8 ? key_heap_ : key_head_, key_size_); }
  std::size_t key_size() const { return key_size_; }
  // The key's first eight bytes, the first lowest, zero above its end.
  std::uint64_t key_word() const { return load_u64(key_head_); }
  // The first byte of a key that is not empty, read beside the node's other
  // hot fields rather than from the key's bytes.
  unsigned char first_key_byte() const { return static_cast<unsigned char>(key_head_[0]); }

  // The parameter children by ascending kind, one per kind in param_kinds.
  ChildSpan parameters() const { return ChildSpan(parameters_, kind_count(param_kinds)); }
  std::size_t parameter_count() const { return kind_count(param_kinds); }
  Node& parameter(std::size_t i) { return parameters_[i]; }
  // Adds a parameter child of a kind it lacks; returns it. Throws
  // std::bad_alloc and changes nothing when there is no room.
  Node& add_parameter(Node&& child);
  // Drops the parameter child at `i`; keeps the room.
  void remove_parameter(std::size_t i) noexcept;

  // The literal child whose key begins with `byte`, if any.
  const Node* literal_child(unsigned char byte) const;
  // The last literal child when its key begins with "/".
  const Node* slash_child() const;

  // Whether the `left` bytes of `p` begin with the key, which is not empty.
  bool key_matches(const char* p, std::size_t left) const;

  // Swaps in a key (and the word and shift that go with it); cannot fail.
  void set_key(NodeKey&& text) noexcept;
  // Takes the key out, leaving the node's empty.
  NodeKey take_key() noexcept;
  // Takes `from`'s route and all its children, which leaves it a leaf with no
  // route. This node must have no children.
  void take_below(Node& from) noexcept;
  // Brings the first-byte word or index in step with the literal children.
  void index_children() noexcept;

  // Up to this many literal children are found through `first_word`.
  static constexpr std::size_t kWordChildren = NodeArray::kIndexedAbove;

  // The line, in order: the sort and small fields; the children's first
  // bytes; the key's head; the literal children; the key's size and the
  // route; the key's whole bytes when long; the parameter children.
  bool is_param = false;
  ParamKind kind = ParamKind::Normal;  // meaningful for parameter nodes only
  // How far to shift a word's difference from key_word() so that only the
  // key's bytes remain: 64 - 8 * key length, or 0 for keys of 8 bytes and more.
  std::uint8_t key_shift = 0;
  // Bit k set when a parameter child of kind k is there.
  std::uint8_t param_kinds = 0;
  std::uint32_t id = 0;  // unique within its tree, so that a search can index per-node state
  // The first bytes of the literal children, the first lowest, while there
  // are at most kWordChildren of them; zero above the last. With more, the
  // index in the children's block holds the place among them of the child
  // that each byte would begin (any place when none does, so a hit is
  // confirmed against the child's key).
  std::uint64_t first_word = 0;

 private:
  static constexpr std::uint32_t kNoRoute32 = 0xFFFFFFFFu;
  void release_parameters() noexcept;

  // The key's first eight bytes in memory order, zero above its end.
  char key_head_[8] = {};

 public:
  // Literal children in first_byte_order.
  NodeArray literals;

 private:
  std::uint32_t key_size_ = 0;
  std::uint32_t route_ = kNoRoute32;
  // The whole key when it is longer than eight bytes, else null.
  char* key_heap_ = nullptr;
  // Parameter children: kind_count(param_kinds) of them, in a block that may
  // have room for one more.
  Node* parameters_ = nullptr;
};

static_assert(sizeof(Node) == 64, "a node is 64 bytes");

inline Node* NodeArray::end() { return data_ + size_; }
inline const Node* NodeArray::end() const { return data_ + size_; }
inline Node& NodeArray::operator[](std::size_t i) { return data_[i]; }
inline const Node& NodeArray::operator[](std::size_t i) const { return data_[i]; }
inline Node& NodeArray::back() { return data_[size_ - 1]; }
inline const Node& NodeArray::back() const { return data_[size_ - 1]; }
inline void NodeArray::push_back(Node&& node) { insert(end(), std::move(node)); }
inline const Node* ChildSpan::end() const { return data_ + size_; }
inline const Node& ChildSpan::operator[](std::size_t i) const { return data_[i]; }

// Few children: their first bytes, read from one word in the node. A loop
// over them whose branches the processor learns beats matching all eight at
// once, whose answer comes later. Many children: the index.
inline const Node* Node::literal_child(unsigned char byte) const {
  const std::size_t n = literals.size();
  if (n <= kWordChildren) {
    for (std::size_t i = 0; i < n; ++i) {
      if (static_cast<unsigned char>(first_word >> (8 * i)) == byte) return &literals[i];
    }
    return nullptr;
  }
  const Node& child = literals[literals.index()[byte]];
  return child.first_key_byte() == byte ? &child : nullptr;
}

[[gnu::always_inline]] inline bool Node::key_matches(const char* p, std::size_t left) const {
  const std::size_t n = key_size_;
  if (n > left) return false;
  const std::uint64_t word = left >= 8 ? load_u64(p) : load_up_to_8(p, left);
  if (((word ^ key_word()) << key_shift) != 0) return false;
  return n <= 8 || same_bytes(p + 8, key_heap_ + 8, n - 8);
}

// The order of literal children by first byte: "/" after every other byte,
// the rest by unsigned value.
bool first_byte_order(unsigned char a, unsigned char b);

// The ids of a tree's nodes, unique within it so that a search can index
// per-node state: those of nodes that went are given out again first, so ids
// stay below the most nodes the tree ever had.
struct NodeIds {
  std::vector<std::uint32_t> free;  // ids of nodes taken out
  std::size_t next = 1;             // the lowest id never given (the root has 0)
  std::size_t live = 1;             // nodes in the tree
};

// Walks a token sequence into the tree and returns its end node (the root for
// no tokens). Gives the nodes it makes ids from `ids`, and counts them there.
// When it throws, the tree and `ids` are as they were.
// `interrupt` is called now and then on a long sequence; if it throws, the
// tree is left as it was.
Node& insert_tokens(Node& root, const PatternTokens& tokens, NodeIds& ids, const InterruptCheck& interrupt = {});

}  // namespace turnout

#endif
