#ifndef TURNOUT_TESTS_TREE_INVARIANTS_H
#define TURNOUT_TESTS_TREE_INVARIANTS_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "turnout/lib.h"

// Checks what must hold of every table, whatever was inserted: a short key's
// bytes inside its node and a long one's outside, literal
// children ordered by first byte with "/" last and distinct first bytes, the
// first-byte word (few children) or index (many) in step with the keys and
// finding each child, each key's word, first byte and shift in step with the
// key, one parameter child per kind in the node's set of kinds, no empty key below the
// root, at most one parameter child per kind in ascending order, every route
// held by exactly one node, and route numbers and places in step. Walks with an explicit stack so it also runs on deep
// trees. Returns what is wrong, or the empty string when nothing is; plain C++, so that the fuzzers use it too.
inline std::string table_invariant_failure(const turnout::Turnout& table) {
  using turnout::Node;
  std::set<std::size_t> seen;
  std::vector<std::pair<const Node*, bool>> stack{{&table.node(), true}};
  while (!stack.empty()) {
    auto [node, is_root] = stack.back();
    stack.pop_back();
    const std::string_view key = node->key();
    if (!is_root && !node->is_param && key.empty()) return "empty key below the root";
    if (node->is_param && !key.empty()) return "parameter node with a key";
    // A short key lives in the node, a long one in a block of its own.
    const char* const inside = reinterpret_cast<const char*>(node);
    const bool in_node = key.data() >= inside && key.data() + key.size() <= inside + sizeof(Node);
    if (in_node != (key.size() <= 8)) return "key bytes kept in the wrong place";
    std::uint64_t key_word = 0;
    for (std::size_t i = 0; i < key.size() && i < 8; ++i) {
      key_word |= std::uint64_t{static_cast<unsigned char>(key[i])} << (8 * i);
    }
    if (node->key_word() != key_word) return "key word out of step with the key";
    if (!key.empty() && node->first_key_byte() != static_cast<unsigned char>(key[0])) {
      return "first key byte out of step with the key";
    }
    const std::size_t shift = key.empty() || key.size() >= 8 ? 0 : 64 - 8 * key.size();
    if (node->key_shift != shift) return "key shift out of step with the key";
    const std::size_t count = node->literals.size();
    if (node->literals.capacity() < count) return "more literal children than room";
    const bool many = count > Node::kWordChildren;
    if (many && !node->literals.has_index()) return "no first-byte index for many children";
    std::uint64_t first_word = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const Node& child = node->literals[i];
      if (child.is_param) return "parameter among literal children";
      if (child.key().empty()) return "literal child with an empty key";
      const auto first = static_cast<unsigned char>(child.key()[0]);
      if (i > 0 && !turnout::first_byte_order(static_cast<unsigned char>(node->literals[i - 1].key()[0]), first)) {
        return "literal children out of order";
      }
      if (many && node->literals.index()[first] != i) return "first-byte index wrong";
      if (!many) first_word |= std::uint64_t{first} << (8 * i);
      stack.push_back({&child, false});
    }
    if (node->first_word != first_word) return "first-byte word out of step with the children";
    // Every byte finds the child that begins with it, and no other.
    std::size_t found_count = 0;
    for (unsigned byte = 0; byte < 256; ++byte) {
      const Node* found = node->literal_child(static_cast<unsigned char>(byte));
      if (found == nullptr) continue;
      ++found_count;
      if (found < node->literals.data() || found >= node->literals.data() + count ||
          static_cast<unsigned char>(found->key()[0]) != byte) {
        return "a byte finds the wrong literal child";
      }
    }
    if (found_count != count) return "a literal child is not found by its first byte";
    // One child per kind in param_kinds, by ascending kind: as many children
    // as kinds, each of a kind in the set, each above the one before.
    const turnout::ChildSpan parameters = node->parameters();
    std::size_t kinds = 0;
    for (unsigned k = 0; k < turnout::kParamKindCount; ++k) kinds += node->param_kinds >> k & 1;
    if (node->param_kinds >> turnout::kParamKindCount != 0) return "parameter kinds outside the known kinds";
    if (parameters.size() != kinds) return "parameter children not one per kind";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      const Node& child = parameters[i];
      if (!child.is_param) return "literal among parameter children";
      if ((node->param_kinds >> static_cast<unsigned>(child.kind) & 1) == 0) {
        return "parameter kinds out of step with the children";
      }
      if (i > 0 && !(parameters[i - 1].kind < child.kind)) return "parameter children out of order";
      stack.push_back({&child, false});
    }
    if (node->has_route()) {
      if (node->route() >= table.place_count() || table.number_at(node->route()) >= table.id()) {
        return "a node names a place that holds no route";
      }
      if (!seen.insert(node->route()).second) return "route held twice";
    }
  }
  if (seen.size() != table.id()) return "a route is held by no node";
  // Each route's place gives back its number.
  std::set<std::size_t> numbers;
  for (std::size_t place : seen) numbers.insert(table.number_at(place));
  if (numbers.size() != table.id()) return "two places give one number";
  return "";
}

#endif
