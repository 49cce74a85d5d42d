#include "turnout/node.h"

#include <algorithm>
#include <cstring>

namespace turnout {
namespace {

std::size_t common_prefix(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Splits a literal node at byte `at` (0 < at < key length): the node keeps the
// head of its key and gets the tail, with everything the node had, as its only child.
void split(Node& node, std::size_t at, std::size_t& created) {
  Node tail = Node::make_literal(node.key.substr(at));
  tail.id = static_cast<std::uint32_t>(created++);
  tail.route = node.route;
  tail.literals = std::move(node.literals);
  tail.first_bytes = std::move(node.first_bytes);
  tail.parameters = std::move(node.parameters);
  node.key.resize(at);
  node.route = kNoRoute;
  node.literals.clear();
  node.first_bytes.assign(1, tail.key[0]);
  node.parameters.clear();
  node.literals.push_back(std::move(tail));
}

}  // namespace

Node Node::make_literal(std::string key) {
  Node node;
  node.key = std::move(key);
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
  if (literals.empty() && parameters.empty()) return;
  // Move every descendant onto a work list and drop them one at a time, each
  // after its own children were taken: no destructor call ever recurses.
  std::vector<Node> pending;
  const auto take_children = [&pending](Node& node) {
    for (Node& child : node.literals) pending.push_back(std::move(child));
    for (Node& child : node.parameters) pending.push_back(std::move(child));
    node.literals.clear();
    node.parameters.clear();
  };
  take_children(*this);
  while (!pending.empty()) {
    Node node = std::move(pending.back());
    pending.pop_back();
    take_children(node);
  }
}

bool first_byte_order(unsigned char a, unsigned char b) {
  if (a == b) return false;
  if (a == '/') return false;
  if (b == '/') return true;
  return a < b;
}

const Node* Node::literal_child_among_many(unsigned char byte) const {
  const char* bytes = first_bytes.data();
  const std::size_t n = first_bytes.size();
  for (std::size_t at = 0;; at += 8) {
    if (at + 8 > n) at = n - 8;
    const unsigned i = first_equal_byte(load_u64(bytes + at), byte, 8);
    if (i < 8) return &literals[at + i];
    if (at + 8 == n) return nullptr;
  }
}

const Node* Node::slash_child() const {
  if (!first_bytes.empty() && first_bytes.back() == '/') return &literals.back();
  return nullptr;
}

Node& insert_text(Node& root, std::string_view text, std::size_t& created) {
  if (root.key.empty()) {
    root.key.assign(text);
    return root;
  }
  std::size_t shared = common_prefix(root.key, text);
  if (shared == 0) return append_text(root, text, created);
  if (shared < root.key.size()) split(root, shared, created);
  if (shared == text.size()) return root;
  return append_text(root, text.substr(shared), created);
}

Node& append_text(Node& node, std::string_view text, std::size_t& created) {
  Node* current = &node;
  for (;;) {
    unsigned char first = static_cast<unsigned char>(text[0]);
    const void* hit = std::memchr(current->first_bytes.data(), first, current->first_bytes.size());
    if (hit == nullptr) {
      const auto& bytes = current->first_bytes;
      auto at = std::lower_bound(bytes.begin(), bytes.end(), first, [](char a, unsigned char b) {
        return first_byte_order(static_cast<unsigned char>(a), b);
      });
      std::size_t index = static_cast<std::size_t>(at - bytes.begin());
      Node& added = *current->literals.insert(current->literals.begin() + index, Node::make_literal(std::string(text)));
      added.id = static_cast<std::uint32_t>(created++);
      current->first_bytes.insert(index, 1, static_cast<char>(first));
      return added;
    }
    Node& child = current->literals[static_cast<const char*>(hit) - current->first_bytes.data()];
    std::size_t shared = common_prefix(child.key, text);
    if (shared < child.key.size()) split(child, shared, created);
    if (shared == text.size()) return child;
    current = &child;
    text.remove_prefix(shared);
  }
}

Node& insert_parameter(Node& node, ParamKind kind, std::size_t& created) {
  auto at = std::lower_bound(node.parameters.begin(), node.parameters.end(), kind,
                             [](const Node& child, ParamKind k) { return child.kind < k; });
  if (at != node.parameters.end() && at->kind == kind) return *at;
  Node& added = *node.parameters.insert(at, Node::make_parameter(kind));
  added.id = static_cast<std::uint32_t>(created++);
  return added;
}

Node& insert_tokens(Node& root, const PatternTokens& tokens, std::size_t& created) {
  Node* current = &root;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (const String* text = std::get_if<String>(&tokens[i])) {
      current = i == 0 ? &insert_text(root, text->bytes, created) : &append_text(*current, text->bytes, created);
    } else {
      current = &insert_parameter(*current, std::get<Parameter>(tokens[i]).kind, created);
    }
  }
  return *current;
}

}  // namespace turnout
