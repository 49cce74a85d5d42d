#include "turnout/node.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "turnout/block_pool.h"

namespace turnout {
namespace {

std::size_t common_prefix(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The edits an insertion makes to nodes that were there before it, noted so
// that a failure can take them back: the root taking its first text, literal
// splits, and one added child. Everything below that child is new and goes
// with it, so nothing there is noted. Taking the edits back allocates
// nothing, so it cannot fail on the way out of an allocation failure.
class Undo {
 public:
  explicit Undo(Node& root) : root_(root) {}
  Undo(const Undo&) = delete;
  Undo& operator=(const Undo&) = delete;
  ~Undo() {
    if (!committed_) roll_back();
  }

  void commit() { committed_ = true; }

  // Makes room for the note of the next edit; called before the edit, so
  // that noting it cannot fail.
  void reserve() {
    if (added_owner_ == nullptr && splits_.size() == splits_.capacity()) splits_.reserve(2 * splits_.size() + 4);
  }

  void root_key_set() { root_key_set_ = true; }

  // `node` was split and had `key` before.
  void split(Node& node, NodeKey key) {
    if (added_owner_ == nullptr) splits_.push_back(Split{&node, std::move(key)});
  }

  // A child was inserted at `index` of `owner`'s literal or parameter children.
  void added(Node& owner, bool parameter, std::size_t index) {
    if (added_owner_ != nullptr) return;
    added_owner_ = &owner;
    added_parameter_ = parameter;
    added_index_ = index;
  }

 private:
  struct Split {
    Node* node;
    NodeKey key;
  };

  void roll_back() noexcept {
    if (added_owner_ != nullptr) {
      // Moved out first, so that its subtree is dropped as one chain.
      if (added_parameter_) {
        Node dropped = std::move(added_owner_->parameter(added_index_));
        added_owner_->remove_parameter(added_index_);
      } else {
        NodeArray& literals = added_owner_->literals;
        Node dropped = std::move(literals[added_index_]);
        literals.erase(literals.begin() + added_index_);
        added_owner_->index_children();
      }
    }
    // Each split node holds its tail as its only child again.
    for (std::size_t i = splits_.size(); i-- > 0;) {
      Node& node = *splits_[i].node;
      Node tail = std::move(node.literals.front());
      node.set_key(std::move(splits_[i].key));
      node.take_below(tail);
    }
    if (root_key_set_) root_.set_key(NodeKey());
  }

  Node& root_;
  bool committed_ = false;
  bool root_key_set_ = false;
  std::vector<Split> splits_;
  Node* added_owner_ = nullptr;
  bool added_parameter_ = false;
  std::size_t added_index_ = 0;
};

// Ids for the nodes one insertion makes: freed ones first, then new ones.
// They are the tree's only when the insertion commits.
class IdTaker {
 public:
  explicit IdTaker(NodeIds& ids) : ids_(ids) {}

  std::uint32_t take() {
    if (reused_ < ids_.free.size()) return ids_.free[ids_.free.size() - ++reused_];
    return static_cast<std::uint32_t>(ids_.next + fresh_++);
  }

  void commit() noexcept {
    ids_.free.resize(ids_.free.size() - reused_);
    ids_.next += fresh_;
    ids_.live += reused_ + fresh_;
  }

 private:
  NodeIds& ids_;
  std::size_t reused_ = 0;
  std::size_t fresh_ = 0;
};

// Splits a literal node at byte `at` (0 < at < key length): the node keeps the
// head of its key and gets the tail, with everything the node had, as its only
// child. All it needs is allocated before the node changes.
void split(Node& node, std::size_t at, IdTaker& ids, Undo& undo) {
  const std::string_view key = node.key();
  Node tail = Node::make_literal(key.substr(at));
  NodeKey head(key.substr(0, at));
  NodeArray children;
  children.reserve(1);
  undo.reserve();
  tail.id = ids.take();
  tail.take_below(node);
  children.push_back(std::move(tail));
  node.literals = std::move(children);
  node.index_children();
  undo.split(node, node.take_key());
  node.set_key(std::move(head));
}

// Places text below `node` and returns the node at which it ends.
Node& append_text(Node& node, std::string_view text, IdTaker& ids, Undo& undo) {
  Node* current = &node;
  for (;;) {
    unsigned char first = static_cast<unsigned char>(text[0]);
    const Node* hit = current->literal_child(first);
    if (hit == nullptr) {
      NodeArray& literals = current->literals;
      auto at = std::lower_bound(literals.begin(), literals.end(), first, [](const Node& child, unsigned char b) {
        return first_byte_order(child.first_key_byte(), b);
      });
      std::size_t index = static_cast<std::size_t>(at - literals.begin());
      undo.reserve();
      Node child = Node::make_literal(text);
      child.id = ids.take();
      // The last step that can fail, and it changes nothing when it does;
      // past eight children the new block holds the first-byte index too.
      Node& added = *literals.insert(at, std::move(child));
      current->index_children();
      undo.added(*current, false, index);
      return added;
    }
    Node& child = current->literals[static_cast<std::size_t>(hit - current->literals.data())];
    std::size_t shared = common_prefix(child.key(), text);
    if (shared < child.key_size()) split(child, shared, ids, undo);
    if (shared == text.size()) return child;
    current = &child;
    text.remove_prefix(shared);
  }
}

// The root takes the first text of a pattern as its own key while it has
// none; returns the node at which the text ends.
Node& insert_text(Node& root, std::string_view text, IdTaker& ids, Undo& undo) {
  if (root.key_size() == 0) {
    NodeKey key(text);
    undo.reserve();
    root.set_key(std::move(key));
    undo.root_key_set();
    return root;
  }
  std::size_t shared = common_prefix(root.key(), text);
  if (shared == 0) return append_text(root, text, ids, undo);
  if (shared < root.key_size()) split(root, shared, ids, undo);
  if (shared == text.size()) return root;
  return append_text(root, text.substr(shared), ids, undo);
}

// The parameter child of that kind, added when missing.
Node& insert_parameter(Node& node, ParamKind kind, IdTaker& ids, Undo& undo) {
  const unsigned bit = 1u << static_cast<unsigned>(kind);
  // One child per kind, by ascending kind: its place is the count of kinds below.
  const std::size_t index = kind_count(node.param_kinds & (bit - 1));
  if ((node.param_kinds & bit) != 0) return node.parameter(index);
  undo.reserve();
  Node child = Node::make_parameter(kind);
  child.id = ids.take();
  Node& added = node.add_parameter(std::move(child));
  undo.added(node, true, index);
  return added;
}

}  // namespace

namespace {

// Node blocks come from the pool of line-aligned blocks. Under
// AddressSanitizer, and in the builds that make allocations fail on purpose,
// each block is a heap block of its own instead, so that an overrun of a
// block or a failure of any one allocation shows.
#if defined(__SANITIZE_ADDRESS__)
#define TURNOUT_DIRECT_NODE_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TURNOUT_DIRECT_NODE_BLOCKS 1
#endif
#endif

#ifndef TURNOUT_DIRECT_NODE_BLOCKS
constexpr std::size_t units_of(std::size_t bytes) {
  return (bytes + BlockPool::kUnitBytes - 1) / BlockPool::kUnitBytes;
}
#endif

void* allocate_nodes(std::size_t bytes) {
#ifdef TURNOUT_DIRECT_NODE_BLOCKS
  return ::operator new(bytes);
#else
  return node_blocks().allocate(units_of(bytes));
#endif
}

// `bytes` as allocated, or fewer (see BlockPool::release).
void free_nodes(void* block, [[maybe_unused]] std::size_t bytes) noexcept {
#ifdef TURNOUT_DIRECT_NODE_BLOCKS
  ::operator delete(block);
#else
  node_blocks().release(block, units_of(bytes));
#endif
}

// Hands a key's parts (first eight bytes, size, heap bytes) from one holder
// to another, a NodeKey or a node, and leaves the giver with no key. The
// taker's own heap bytes, if any, are freed first.
void hand_key(char* to_head, std::uint32_t& to_size, char*& to_heap, char* from_head, std::uint32_t& from_size,
              char*& from_heap) noexcept {
  delete[] to_heap;
  std::memcpy(to_head, from_head, 8);
  to_size = from_size;
  to_heap = from_heap;
  std::memset(from_head, 0, 8);
  from_size = 0;
  from_heap = nullptr;
}

}  // namespace

NodeKey::NodeKey(std::string_view text) {
  if (text.size() > kMaxKeySize) throw std::length_error("a pattern's text is too long");
  const std::size_t n = text.size();
  std::memcpy(head_, text.data(), std::min<std::size_t>(n, 8));
  if (n > 8) {
    heap_ = new char[n];
    std::memcpy(heap_, text.data(), n);
  }
  size_ = static_cast<std::uint32_t>(n);
}

NodeKey::NodeKey(NodeKey&& other) noexcept { hand_key(head_, size_, heap_, other.head_, other.size_, other.heap_); }

NodeKey& NodeKey::operator=(NodeKey&& other) noexcept {
  if (this != &other) hand_key(head_, size_, heap_, other.head_, other.size_, other.heap_);
  return *this;
}

Node Node::make_literal(std::string_view key) {
  Node node;
  node.set_key(NodeKey(key));
  return node;
}

Node Node::make_parameter(ParamKind kind) {
  Node node;
  node.is_param = true;
  node.kind = kind;
  return node;
}

// A moved-from node is a fresh one: no key, no route, no children.
Node::Node(Node&& other) noexcept
    : is_param(other.is_param),
      kind(other.kind),
      key_shift(other.key_shift),
      param_kinds(other.param_kinds),
      id(other.id),
      first_word(other.first_word),
      literals(std::move(other.literals)),
      route_(other.route_),
      parameters_(other.parameters_) {
  hand_key(key_head_, key_size_, key_heap_, other.key_head_, other.key_size_, other.key_heap_);
  other.key_shift = 0;
  other.param_kinds = 0;
  other.first_word = 0;
  other.route_ = kNoRoute32;
  other.parameters_ = nullptr;
}

Node& Node::operator=(Node&& other) noexcept {
  if (this != &other) {
    this->~Node();
    new (this) Node(std::move(other));
  }
  return *this;
}

Node::~Node() {
  // Descendants are dropped one at a time, each after its own children were
  // taken, so no destructor call ever recurses. A node with one child hands
  // it on directly; only branching nodes go through the work list. A chain,
  // all that a failed insertion has to drop, thus goes without allocating.
  if (has_children()) {
    std::vector<Node> pending;
    Node* node = this;
    Node held;  // the descendant being taken apart, a leaf once it is
    for (;;) {
      const std::size_t parameter_count = node->parameter_count();
      if (node->literals.size() + parameter_count == 1) {
        Node child = parameter_count == 1 ? std::move(node->parameters_[0]) : std::move(node->literals.back());
        if (parameter_count == 1) {
          node->release_parameters();
        } else {
          node->literals.pop_back();
        }
        held = std::move(child);
        node = &held;
        continue;
      }
      for (Node& child : node->literals) pending.push_back(std::move(child));
      for (std::size_t i = 0; i < parameter_count; ++i) pending.push_back(std::move(node->parameters_[i]));
      node->literals.clear();
      node->release_parameters();
      if (pending.empty()) break;
      held = std::move(pending.back());
      pending.pop_back();
      node = &held;
    }
  }
  release_parameters();
  delete[] key_heap_;
}

void Node::tear_down(std::vector<Node>& room) noexcept {
  const auto take_children = [&room](Node& node) {
    for (Node& child : node.literals) room.push_back(std::move(child));
    node.literals.clear();
    for (std::size_t i = 0; i < node.parameter_count(); ++i) room.push_back(std::move(node.parameters_[i]));
    node.release_parameters();
  };
  room.clear();
  take_children(*this);
  while (!room.empty()) {
    Node node = std::move(room.back());
    room.pop_back();
    take_children(node);
  }
}

void Node::release_parameters() noexcept {
  const std::size_t n = kind_count(param_kinds);
  for (std::size_t i = 0; i < n; ++i) parameters_[i].~Node();
  // After a removal the block has room for one more than it holds.
  if (parameters_ != nullptr) free_nodes(parameters_, n * sizeof(Node));
  parameters_ = nullptr;
  param_kinds = 0;
}

Node& Node::add_parameter(Node&& child) {
  const unsigned bit = 1u << static_cast<unsigned>(child.kind);
  const std::size_t n = parameter_count();
  const std::size_t at = kind_count(param_kinds & (bit - 1));
  // A node has at most one child of each of six kinds: a block of just the
  // room needed, made anew for each one, costs less than spare room kept.
  Node* block = static_cast<Node*>(allocate_nodes((n + 1) * sizeof(Node)));
  for (std::size_t i = 0; i < at; ++i) new (block + i) Node(std::move(parameters_[i]));
  new (block + at) Node(std::move(child));
  for (std::size_t i = at; i < n; ++i) new (block + i + 1) Node(std::move(parameters_[i]));
  const std::uint8_t kinds = static_cast<std::uint8_t>(param_kinds | bit);
  release_parameters();
  parameters_ = block;
  param_kinds = kinds;
  return block[at];
}

void Node::remove_parameter(std::size_t i) noexcept {
  const std::size_t n = parameter_count();
  const unsigned bit = 1u << static_cast<unsigned>(parameters_[i].kind);
  for (std::size_t k = i + 1; k < n; ++k) parameters_[k - 1] = std::move(parameters_[k]);
  parameters_[n - 1].~Node();
  param_kinds = static_cast<std::uint8_t>(param_kinds & ~bit);
}

void Node::take_below(Node& from) noexcept {
  route_ = from.route_;
  from.route_ = kNoRoute32;
  literals = std::move(from.literals);
  first_word = from.first_word;
  from.first_word = 0;
  release_parameters();
  parameters_ = from.parameters_;
  param_kinds = from.param_kinds;
  from.parameters_ = nullptr;
  from.param_kinds = 0;
}

void Node::set_key(NodeKey&& text) noexcept {
  hand_key(key_head_, key_size_, key_heap_, text.head_, text.size_, text.heap_);
  const std::size_t n = std::min<std::size_t>(key_size_, 8);
  // An empty key is never compared (key_matches), and a shift of 64 is not a shift.
  key_shift = static_cast<std::uint8_t>(n == 8 || n == 0 ? 0 : 64 - 8 * n);
}

NodeKey Node::take_key() noexcept {
  NodeKey text;
  hand_key(text.head_, text.size_, text.heap_, key_head_, key_size_, key_heap_);
  key_shift = 0;
  return text;
}

NodeArray::NodeArray(NodeArray&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.capacity_ = 0;
}

NodeArray& NodeArray::operator=(NodeArray&& other) noexcept {
  if (this != &other) {
    NodeArray old(std::move(*this));
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }
  return *this;
}

NodeArray::~NodeArray() {
  clear();
  release(data_, capacity_);
}

void NodeArray::release(Node* data, std::size_t capacity) noexcept {
  if (data == nullptr) return;
  const std::size_t header = capacity > kIndexedAbove ? kIndexBytes : 0;
  free_nodes(reinterpret_cast<char*>(data) - header, header + capacity * sizeof(Node));
}

void NodeArray::reallocate(std::size_t capacity) {
  const std::size_t header = capacity > kIndexedAbove ? kIndexBytes : 0;
  char* block = static_cast<char*>(allocate_nodes(header + capacity * sizeof(Node)));
  Node* nodes = reinterpret_cast<Node*>(block + header);
  // Moving a node cannot throw: past the allocation nothing fails.
  for (std::uint32_t i = 0; i < size_; ++i) {
    new (nodes + i) Node(std::move(data_[i]));
    data_[i].~Node();
  }
  if (header != 0 && has_index()) std::memcpy(block, index(), kIndexBytes);
  release(data_, capacity_);
  data_ = nodes;
  capacity_ = static_cast<std::uint32_t>(capacity);
}

void NodeArray::reserve(std::size_t n) {
  if (n > capacity_) reallocate(n);
}

Node* NodeArray::insert(Node* at, Node&& node) {
  const std::size_t index = static_cast<std::size_t>(at - data_);
  if (size_ == capacity_) reallocate(capacity_ == 0 ? 1 : 2 * std::size_t{capacity_});
  Node* place = data_ + index;
  if (index == size_) {
    new (place) Node(std::move(node));
  } else {
    new (data_ + size_) Node(std::move(data_[size_ - 1]));
    for (std::size_t i = size_ - 1; i > index; --i) data_[i] = std::move(data_[i - 1]);
    *place = std::move(node);
  }
  ++size_;
  return place;
}

void NodeArray::erase(Node* at) noexcept {
  for (Node* next = at + 1; next != end(); ++next) next[-1] = std::move(*next);
  pop_back();
}

void NodeArray::pop_back() noexcept {
  --size_;
  data_[size_].~Node();
}

void NodeArray::clear() noexcept {
  while (size_ != 0) pop_back();
}

bool first_byte_order(unsigned char a, unsigned char b) {
  if (a == b) return false;
  if (a == '/') return false;
  if (b == '/') return true;
  return a < b;
}

void Node::index_children() noexcept {
  const std::size_t n = literals.size();
  if (n <= kWordChildren) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t{literals[i].first_key_byte()} << (8 * i);
    first_word = word;
    return;
  }
  // Distinct first bytes: never more than 256 children, each place fits a
  // byte. A block with room for this many has the index.
  first_word = 0;
  std::uint8_t* index = literals.index();
  std::memset(index, 0, NodeArray::kIndexBytes);
  for (std::size_t i = 0; i < n; ++i) index[literals[i].first_key_byte()] = static_cast<std::uint8_t>(i);
}

const Node* Node::slash_child() const {
  if (!literals.empty() && literals.back().first_key_byte() == '/') return &literals.back();
  return nullptr;
}

Node& insert_tokens(Node& root, const PatternTokens& tokens, NodeIds& node_ids, const InterruptCheck& interrupt) {
  IdTaker ids(node_ids);
  Undo undo(root);
  Node* current = &root;
  // A token may make a node or two, which costs a good deal more than a
  // byte of parsing: the host hears from here more often.
  constexpr std::size_t kTokensBetweenChecks = kInterruptEvery / 8;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // A throw from the host undoes what was done so far, like any failure.
    if (i % kTokensBetweenChecks == kTokensBetweenChecks - 1) interrupt();
    if (const String* text = std::get_if<String>(&tokens[i])) {
      current = i == 0 ? &insert_text(root, text->bytes, ids, undo) : &append_text(*current, text->bytes, ids, undo);
    } else {
      current = &insert_parameter(*current, std::get<Parameter>(tokens[i]).kind, ids, undo);
    }
  }
  undo.commit();
  ids.commit();
  return *current;
}

}  // namespace turnout
