#ifndef TURNOUT_TESTS_TREE_INVARIANTS_H
#define TURNOUT_TESTS_TREE_INVARIANTS_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "turnout/lib.h"

// Checks what must hold of every table, whatever was inserted: literal
// children ordered by first byte with "/" last and distinct first bytes, the
// first-byte word (few children) or index (many) in step with the keys and
// finding each child, each key's word and shift in step with the key, the
// parameter kinds in step with the parameter children, no empty key below the
// root, at most one parameter child per kind in ascending order, and every
// route number held by exactly one node. Walks with an explicit stack so it also runs on deep trees.
// Returns what is wrong, or the empty string when nothing is; plain C++, so
// that the fuzzers use it too.
inline std::string table_invariant_failure(const turnout::Turnout& table) {
  using turnout::Node;
  std::set<std::size_t> seen;
  std::vector<std::pair<const Node*, bool>> stack{{&table.node(), true}};
  while (!stack.empty()) {
    auto [node, is_root] = stack.back();
    stack.pop_back();
    if (!is_root && !node->is_param && node->key.empty()) return "empty key below the root";
    if (node->is_param && !node->key.empty()) return "parameter node with a key";
    std::uint64_t key_word = 0;
    for (std::size_t i = 0; i < node->key.size() && i < 8; ++i) {
      key_word |= std::uint64_t{static_cast<unsigned char>(node->key[i])} << (8 * i);
    }
    if (node->key_word != key_word) return "key word out of step with the key";
    const std::size_t shift = node->key.empty() || node->key.size() >= 8 ? 0 : 64 - 8 * node->key.size();
    if (node->key_shift != shift) return "key shift out of step with the key";
    const std::size_t count = node->literals.size();
    const bool many = count > Node::kWordChildren;
    if (many != (node->first_index != nullptr)) return "first-byte index present for the wrong number of children";
    std::uint64_t first_word = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const Node& child = node->literals[i];
      if (child.is_param) return "parameter among literal children";
      if (child.key.empty()) return "literal child with an empty key";
      const auto first = static_cast<unsigned char>(child.key[0]);
      if (i > 0 && !turnout::first_byte_order(static_cast<unsigned char>(node->literals[i - 1].key[0]), first)) {
        return "literal children out of order";
      }
      if (many && node->first_index[first] != i) return "first-byte index wrong";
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
          static_cast<unsigned char>(found->key[0]) != byte) {
        return "a byte finds the wrong literal child";
      }
    }
    if (found_count != count) return "a literal child is not found by its first byte";
    unsigned kinds = 0;
    for (const Node& child : node->parameters) kinds |= 1u << static_cast<unsigned>(child.kind);
    if (node->param_kinds != kinds) return "parameter kinds out of step with the children";
    for (std::size_t i = 0; i < node->parameters.size(); ++i) {
      const Node& child = node->parameters[i];
      if (!child.is_param) return "literal among parameter children";
      if (i > 0 && !(node->parameters[i - 1].kind < child.kind)) return "parameter children out of order";
      stack.push_back({&child, false});
    }
    if (node->has_route()) {
      if (node->route >= table.id()) return "route number out of range";
      if (!seen.insert(node->route).second) return "route number held twice";
    }
  }
  if (seen.size() != table.id()) return "a route is held by no node";
  return "";
}

#endif
