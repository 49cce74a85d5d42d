#include "turnout/node.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace turnout {
namespace {

std::size_t common_prefix(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Hands `from`'s route and everything below it to `to`: what a split moves
// down into the tail it makes, and what taking the split back moves up again.
void move_below(Node& to, Node& from) noexcept {
  to.route = from.route;
  to.literals = std::move(from.literals);
  to.first_word = from.first_word;
  to.first_index = std::move(from.first_index);
  to.parameters = std::move(from.parameters);
  to.param_kinds = from.param_kinds;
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
    if (added_ == nullptr && splits_.size() == splits_.capacity()) splits_.reserve(2 * splits_.size() + 4);
  }

  void root_key_set() { root_key_set_ = true; }

  // `node` was split and had `key` before.
  void split(Node& node, std::string key) {
    if (added_ == nullptr) splits_.push_back(Split{&node, std::move(key)});
  }

  // A child was inserted at `index` of `children`, which are `owner`'s.
  void added(Node& owner, NodeArray& children, std::size_t index) {
    if (added_ != nullptr) return;
    added_ = &children;
    added_owner_ = &owner;
    added_index_ = index;
  }

 private:
  struct Split {
    Node* node;
    std::string key;
  };

  void roll_back() noexcept {
    if (added_ != nullptr) {
      // Moved out first, so that its subtree is dropped as one chain.
      Node dropped = std::move((*added_)[added_index_]);
      added_->erase(added_->begin() + added_index_);
      added_owner_->index_children();
    }
    // Each split node holds its tail as its only child again.
    for (std::size_t i = splits_.size(); i-- > 0;) {
      Node& node = *splits_[i].node;
      Node tail = std::move(node.literals.front());
      node.set_key(std::move(splits_[i].key));
      move_below(node, tail);
    }
    if (root_key_set_) root_.set_key(std::string());
  }

  Node& root_;
  bool committed_ = false;
  bool root_key_set_ = false;
  std::vector<Split> splits_;
  NodeArray* added_ = nullptr;
  Node* added_owner_ = nullptr;
  std::size_t added_index_ = 0;
};

// Splits a literal node at byte `at` (0 < at < key length): the node keeps the
// head of its key and gets the tail, with everything the node had, as its only
// child. All it needs is allocated before the node changes.
void split(Node& node, std::size_t at, std::size_t& created, Undo& undo) {
  Node tail = Node::make_literal(node.key.substr(at));
  std::string head = node.key.substr(0, at);
  NodeArray children;
  children.reserve(1);
  undo.reserve();
  tail.id = static_cast<std::uint32_t>(created++);
  move_below(tail, node);
  node.route = kNoRoute;
  node.parameters.clear();
  children.push_back(std::move(tail));
  node.literals = std::move(children);
  node.index_children();
  undo.split(node, std::move(node.key));
  node.set_key(std::move(head));
}

// Places text below `node` and returns the node at which it ends.
Node& append_text(Node& node, std::string_view text, std::size_t& created, Undo& undo) {
  Node* current = &node;
  for (;;) {
    unsigned char first = static_cast<unsigned char>(text[0]);
    const Node* hit = current->literal_child(first);
    if (hit == nullptr) {
      NodeArray& literals = current->literals;
      auto at = std::lower_bound(literals.begin(), literals.end(), first, [](const Node& child, unsigned char b) {
        return first_byte_order(static_cast<unsigned char>(child.key[0]), b);
      });
      std::size_t index = static_cast<std::size_t>(at - literals.begin());
      undo.reserve();
      std::unique_ptr<std::uint8_t[]> first_index;
      if (literals.size() >= Node::kWordChildren && current->first_index == nullptr) {
        first_index = std::make_unique<std::uint8_t[]>(256);
      }
      Node child = Node::make_literal(std::string(text));
      child.id = static_cast<std::uint32_t>(created);
      // The last step that can fail, and it changes nothing when it does.
      Node& added = *literals.insert(at, std::move(child));
      if (first_index != nullptr) current->first_index = std::move(first_index);
      current->index_children();
      ++created;
      undo.added(*current, literals, index);
      return added;
    }
    Node& child = current->literals[static_cast<std::size_t>(hit - current->literals.data())];
    std::size_t shared = common_prefix(child.key, text);
    if (shared < child.key.size()) split(child, shared, created, undo);
    if (shared == text.size()) return child;
    current = &child;
    text.remove_prefix(shared);
  }
}

// The root takes the first text of a pattern as its own key while it has
// none; returns the node at which the text ends.
Node& insert_text(Node& root, std::string_view text, std::size_t& created, Undo& undo) {
  if (root.key.empty()) {
    std::string key(text);
    undo.reserve();
    root.set_key(std::move(key));
    undo.root_key_set();
    return root;
  }
  std::size_t shared = common_prefix(root.key, text);
  if (shared == 0) return append_text(root, text, created, undo);
  if (shared < root.key.size()) split(root, shared, created, undo);
  if (shared == text.size()) return root;
  return append_text(root, text.substr(shared), created, undo);
}

// The parameter child of that kind, added when missing.
Node& insert_parameter(Node& node, ParamKind kind, std::size_t& created, Undo& undo) {
  auto at = std::lower_bound(node.parameters.begin(), node.parameters.end(), kind,
                             [](const Node& child, ParamKind k) { return child.kind < k; });
  if (at != node.parameters.end() && at->kind == kind) return *at;
  const std::size_t index = static_cast<std::size_t>(at - node.parameters.begin());
  undo.reserve();
  Node child = Node::make_parameter(kind);
  child.id = static_cast<std::uint32_t>(created);
  Node& added = *node.parameters.insert(at, std::move(child));
  node.index_children();
  ++created;
  undo.added(node, node.parameters, index);
  return added;
}

}  // namespace

Node Node::make_literal(std::string key) {
  Node node;
  node.set_key(std::move(key));
  return node;
}

Node Node::make_parameter(ParamKind kind) {
  Node node;
  node.is_param = true;
  node.kind = kind;
  return node;
}

Node& Node::operator=(Node&& other) noexcept = default;

Node::~Node() {
  // Descendants are dropped one at a time, each after its own children were
  // taken, so no destructor call ever recurses. A node with one child hands
  // it on directly; only branching nodes go through the work list. A chain,
  // all that a failed insertion has to drop, thus goes without allocating.
  if (!has_children()) return;
  std::vector<Node> pending;
  Node* node = this;
  Node held;  // the descendant being taken apart, a leaf once it is
  for (;;) {
    if (node->literals.size() + node->parameters.size() == 1) {
      NodeArray& only = node->literals.empty() ? node->parameters : node->literals;
      Node child = std::move(only.back());
      only.pop_back();
      held = std::move(child);
      node = &held;
      continue;
    }
    for (Node& child : node->literals) pending.push_back(std::move(child));
    for (Node& child : node->parameters) pending.push_back(std::move(child));
    node->literals.clear();
    node->parameters.clear();
    if (pending.empty()) return;
    held = std::move(pending.back());
    pending.pop_back();
    node = &held;
  }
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
  ::operator delete(data_);
}

void NodeArray::reallocate(std::size_t capacity) {
  Node* block = static_cast<Node*>(::operator new(capacity * sizeof(Node)));
  // Moving a node cannot throw: past the allocation nothing fails.
  for (std::uint32_t i = 0; i < size_; ++i) {
    new (block + i) Node(std::move(data_[i]));
    data_[i].~Node();
  }
  ::operator delete(data_);
  data_ = block;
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

void Node::set_key(std::string text) noexcept {
  key = std::move(text);
  const std::size_t n = std::min<std::size_t>(key.size(), 8);
  key_word = load_up_to_8(key.data(), n);
  // An empty key is never compared (key_matches), and a shift of 64 is not a shift.
  key_shift = static_cast<std::uint8_t>(n == 8 || n == 0 ? 0 : 64 - 8 * n);
}

void Node::index_children() noexcept {
  std::uint8_t kinds = 0;
  for (const Node& child : parameters)
    kinds = static_cast<std::uint8_t>(kinds | 1u << static_cast<unsigned>(child.kind));
  param_kinds = kinds;
  const std::size_t n = literals.size();
  if (n <= kWordChildren) {
    first_index.reset();
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < n; ++i)
      word |= std::uint64_t{static_cast<unsigned char>(literals[i].key[0])} << (8 * i);
    first_word = word;
    return;
  }
  // Distinct first bytes: never more than 256 children, each place fits a byte.
  first_word = 0;
  std::memset(first_index.get(), 0, 256);
  for (std::size_t i = 0; i < n; ++i) {
    first_index[static_cast<unsigned char>(literals[i].key[0])] = static_cast<std::uint8_t>(i);
  }
}

const Node* Node::slash_child() const {
  if (!literals.empty() && literals.back().key[0] == '/') return &literals.back();
  return nullptr;
}

Node& insert_tokens(Node& root, const PatternTokens& tokens, std::size_t& created, const InterruptCheck& interrupt) {
  std::size_t count = created;
  Undo undo(root);
  Node* current = &root;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // A throw from the host undoes what was done so far, like any failure.
    if (i % kInterruptEvery == kInterruptEvery - 1) interrupt();
    if (const String* text = std::get_if<String>(&tokens[i])) {
      current =
          i == 0 ? &insert_text(root, text->bytes, count, undo) : &append_text(*current, text->bytes, count, undo);
    } else {
      current = &insert_parameter(*current, std::get<Parameter>(tokens[i]).kind, count, undo);
    }
  }
  undo.commit();
  created = count;
  return *current;
}

}  // namespace turnout
