// Builds a route table from a few patterns and looks up a few paths, then
// checks what must hold for any input: the table numbers exactly one route per
// distinct end node, lookups only report routes that exist and values that are
// slices of the path, params pair no more entries than the route has
// parameters, the tree keeps its shape, and the text renders within its limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_input.h"
#include "tree_invariants.h"
#include "turnout/lib.h"
#include "turnout/utf8.h"

namespace {

using turnout::Parameter;
using turnout::PatternTokens;
using turnout::String;

// Where a pattern ends in the tree, told without looking at the tree: the
// literal bytes and parameter kinds along the way from the root, each as two
// characters ("L" and the byte, or "P" and the kind's digit). Adjacent literal
// tokens simply continue one another. The root complicates the start: an
// empty root takes the first literal text as its key, which then comes before
// everything placed so far, and a pattern that shares no first byte with the
// root's key is placed below it.
class EndNodes {
 public:
  std::string place(const PatternTokens& tokens) {
    std::string shape;
    const String* first = tokens.empty() ? nullptr : std::get_if<String>(&tokens[0]);
    if (first != nullptr && root_key_.empty()) {
      root_key_ = first->bytes;
      std::map<std::string, std::size_t> moved;
      for (const auto& [old_shape, route] : routes_) moved.emplace(literal(root_key_) + old_shape, route);
      routes_.swap(moved);
    } else if (first != nullptr) {
      const auto differ = std::mismatch(root_key_.begin(), root_key_.end(), first->bytes.begin(), first->bytes.end());
      const std::size_t shared = static_cast<std::size_t>(differ.first - root_key_.begin());
      if (shared == 0) {
        shape = literal(root_key_);
      } else {
        root_key_.resize(shared);
      }
    } else {
      shape = literal(root_key_);
    }
    for (const auto& token : tokens) {
      if (const String* text = std::get_if<String>(&token)) {
        shape += literal(text->bytes);
      } else {
        shape += 'P';
        shape += static_cast<char>('0' + static_cast<int>(std::get<Parameter>(token).kind));
      }
    }
    return shape;
  }

  std::map<std::string, std::size_t>& routes() { return routes_; }

  // The bytes of a shape without parameters, the path that must find it.
  static bool literal_only(const std::string& shape, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < shape.size(); i += 2) {
      if (shape[i] != 'L') return false;
      bytes += shape[i + 1];
    }
    return true;
  }

 private:
  static std::string literal(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
      out += 'L';
      out += c;
    }
    return out;
  }

  std::string root_key_;
  std::map<std::string, std::size_t> routes_;  // shape -> route number
};

std::size_t parameter_count(const PatternTokens& tokens) {
  std::size_t count = 0;
  for (const auto& token : tokens) count += std::holds_alternative<Parameter>(token) ? 1 : 0;
  return count;
}

bool same_tokens(const PatternTokens& a, const PatternTokens& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const String* sa = std::get_if<String>(&a[i]);
    const String* sb = std::get_if<String>(&b[i]);
    if ((sa == nullptr) != (sb == nullptr)) return false;
    if (sa != nullptr) {
      if (sa->bytes != sb->bytes) return false;
      continue;
    }
    const Parameter& pa = std::get<Parameter>(a[i]);
    const Parameter& pb = std::get<Parameter>(b[i]);
    if (pa.kind != pb.kind || pa.name.index() != pb.name.index() ||
        turnout::param_name_text(pa.name) != turnout::param_name_text(pb.name)) {
      return false;
    }
  }
  return true;
}

bool is_slice(std::string_view part, std::string_view whole) {
  const auto at = reinterpret_cast<std::uintptr_t>(part.data());
  const auto begin = reinterpret_cast<std::uintptr_t>(whole.data());
  return at >= begin && at + part.size() <= begin + whole.size();
}

void check_lookup(const turnout::Turnout& table, std::string_view path) {
  const std::optional<turnout::RouteMatch> match = table.find(path);
  if (!match) return;
  FUZZ_CHECK(match->id < table.id());
  const std::string& stored = table.value(match->id);
  FUZZ_CHECK(match->name_count == parameter_count(table.tokens(match->id)));
  FUZZ_CHECK(match->value().data() == stored.data() && match->value().size() == stored.size());
  // One capture per parameter on the matched chain, which is one per
  // parameter of any pattern that ends there.
  FUZZ_CHECK(match->captured.size() == parameter_count(table.tokens(match->id)));
  for (const auto& value : match->captured) {
    if (value) FUZZ_CHECK(is_slice(*value, path) && turnout::is_valid_utf8(*value));
  }
  // The pairs are the parameters, in order, whose name and value are text.
  const turnout::Params pairs = match->params();
  FUZZ_CHECK(pairs.size() <= match->captured.size());
  std::size_t k = 0;
  std::size_t next_pair = 0;
  for (const auto& token : table.tokens(match->id)) {
    const Parameter* parameter = std::get_if<Parameter>(&token);
    if (parameter == nullptr) continue;
    const std::optional<std::string_view>& value = match->captured[k++];
    const std::string_view name = turnout::param_name_text(parameter->name);
    if (!value || !turnout::is_valid_utf8(name)) continue;
    FUZZ_CHECK(next_pair < pairs.size());
    FUZZ_CHECK(pairs[next_pair].name == name && pairs[next_pair].value.data() == value->data());
    ++next_pair;
  }
  FUZZ_CHECK(next_pair == pairs.size());
}

void check_tree(const turnout::Turnout& table) {
  const std::string shape = table_invariant_failure(table);
  if (!shape.empty()) fuzz::fail(shape.c_str(), __FILE__, __LINE__);
  // Node ids index the lookup's memory: each must be distinct and below the
  // table's limit.
  std::vector<bool> seen(table.node_id_limit(), false);
  std::vector<const turnout::Node*> stack{&table.node()};
  std::size_t nodes = 0;
  while (!stack.empty()) {
    const turnout::Node* node = stack.back();
    stack.pop_back();
    ++nodes;
    FUZZ_CHECK(node->id < seen.size() && !seen[node->id]);
    seen[node->id] = true;
    for (const auto& child : node->literals) stack.push_back(&child);
    for (const auto& child : node->parameters()) stack.push_back(&child);
  }
  FUZZ_CHECK(nodes == table.node_count());
}

void check_text(const turnout::Turnout& table) {
  const std::string text = table.debug_text();
  FUZZ_CHECK(turnout::is_valid_utf8(text));
  FUZZ_CHECK(text.rfind("Turnout { id: " + std::to_string(table.id()) + ", routes: [", 0) == 0);
  FUZZ_CHECK(text.size() >= 3 && text.compare(text.size() - 3, 3, "\n }") == 0);
  FUZZ_CHECK(table.debug_text(text.size()) == text);
  bool refused = false;
  try {
    table.debug_text(text.size() - 1);
  } catch (const std::length_error&) {
    refused = true;
  }
  FUZZ_CHECK(refused);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Routing input = fuzz::split_routing(data, size, 64);
  turnout::Turnout table;
  EndNodes end_nodes;
  // By route number: the line that last set its value, and the one that last set its tokens.
  std::map<std::size_t, const fuzz::Route*> last_set;
  std::map<std::size_t, const fuzz::Route*> last_tokens;
  for (const fuzz::Route& route : input.routes) {
    const PatternTokens tokens = turnout::parse_pattern(route.pattern);
    const std::string shape = end_nodes.place(tokens);
    const std::size_t before = table.id();
    const std::size_t number = table.insert(route.pattern, route.id);
    const auto [known, added] = end_nodes.routes().emplace(shape, before);
    if (added) {
      FUZZ_CHECK(number == before && table.id() == before + 1);
    } else {
      FUZZ_CHECK(number == known->second && table.id() == before);
    }
    last_set[number] = &route;
    if (!route.pattern.empty() || added) last_tokens[number] = &route;
  }
  FUZZ_CHECK(table.id() == end_nodes.routes().size());
  for (const auto& [number, route] : last_set) FUZZ_CHECK(table.value(number) == route->id);
  for (const auto& [number, route] : last_tokens) {
    FUZZ_CHECK(same_tokens(table.tokens(number), turnout::parse_pattern(route->pattern)));
  }
  check_tree(table);

  // A route without parameters is found by its own text, before anything else.
  std::string bytes;
  for (const auto& [shape, number] : end_nodes.routes()) {
    if (!EndNodes::literal_only(shape, bytes)) continue;
    const std::optional<turnout::RouteMatch> match = table.find(bytes);
    FUZZ_CHECK(match && match->id == number);
  }
  for (const std::string& path : input.paths) check_lookup(table, path);
  for (const fuzz::Route& route : input.routes) check_lookup(table, route.pattern);
  check_text(table);
  return 0;
}
