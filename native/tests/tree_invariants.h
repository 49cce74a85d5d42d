#ifndef TURNOUT_TESTS_TREE_INVARIANTS_H
#define TURNOUT_TESTS_TREE_INVARIANTS_H

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "turnout/lib.h"

// Checks what must hold of every table, whatever was inserted: literal
// children ordered by first byte with "/" last and distinct first bytes, the
// first-byte index in step with the keys, no empty key below the root, at most
// one parameter child per kind in ascending order, and every route number held
// by exactly one node. Walks with an explicit stack so it also runs on deep trees.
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
    if (node->first_bytes.size() != node->literals.size()) return "first-byte index out of step";
    for (std::size_t i = 0; i < node->literals.size(); ++i) {
      const Node& child = node->literals[i];
      if (child.is_param) return "parameter among literal children";
      if (child.key.empty() || child.key[0] != node->first_bytes[i]) return "first-byte index wrong";
      if (i > 0 && !turnout::first_byte_order(static_cast<unsigned char>(node->first_bytes[i - 1]),
                                              static_cast<unsigned char>(node->first_bytes[i]))) {
        return "literal children out of order";
      }
      stack.push_back({&child, false});
    }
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
