// Taking a route out of the table.
//
// The aim is the table that inserting the remaining routes anew, in route
// order, would build. The tree of such a build has a node boundary exactly
// where a route ends, where two routes part, and where a token of some route
// ends and the next one begins, with one exception at the root (below). So
// the removal takes out the route's mark and the nodes that held nothing
// else, and merges back each literal node on the route's path that the route
// alone had split: one left with no route, no parameter child and a single
// literal child, where no remaining route has a text token end and another
// begin. Route numbers above the route's move down by one.
//
// The root is the exception: a build gives the root the first text of the
// first route that begins with text, and a pattern that begins with a
// parameter, the empty pattern, and a text whose first byte differs from the
// root's go below the root as it is when they are added. When such routes are
// there, taking out a route that begins with the root's first byte may change
// where they end up, so the tree is built anew from the remaining routes; so
// it is when a route whose text tokens meet went below the root that way,
// since where they meet cannot be followed from the root.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "turnout/lib.h"

namespace turnout {
namespace {

bool starts_with_text(const PatternTokens& tokens) {
  return !tokens.empty() && std::holds_alternative<String>(tokens.front());
}

constexpr std::size_t kTokensBetweenChecks = kInterruptEvery / 8;

}  // namespace

bool has_split_text(const PatternTokens& tokens) {
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (std::holds_alternative<String>(tokens[i - 1]) && std::holds_alternative<String>(tokens[i])) return true;
  }
  return false;
}

int first_text_byte(const PatternTokens& tokens) {
  if (!starts_with_text(tokens)) return -1;
  return static_cast<unsigned char>(std::get<String>(tokens.front()).bytes[0]);
}

// Follows `tokens` from the root the way insertion walks them, changing
// nothing: true when they end at the end of an existing node, with the steps
// from the root to it in `path` (the root first). `text_breaks`, when given,
// receives each node at whose end a text token ends and another begins.
bool Turnout::follow(const PatternTokens& tokens, std::vector<PathStep>& path, std::vector<const Node*>* text_breaks,
                     const InterruptCheck& interrupt) {
  path.clear();
  path.push_back(PathStep{&node_, nullptr, false, 0});
  Node* node = &node_;
  // How much of the node's key lies behind. A parameter that begins a
  // pattern goes below the root, whatever the root's key.
  std::size_t at = node_.key_size();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i % kTokensBetweenChecks == kTokensBetweenChecks - 1) interrupt();
    if (const Parameter* parameter = std::get_if<Parameter>(&tokens[i])) {
      if (at != node->key_size()) return false;
      const unsigned bit = 1u << static_cast<unsigned>(parameter->kind);
      if ((node->param_kinds & bit) == 0) return false;
      const std::size_t index = kind_count(node->param_kinds & (bit - 1));
      Node* child = &node->parameter(index);
      path.push_back(PathStep{child, node, true, index});
      node = child;
      at = 0;
      continue;
    }
    std::string_view text = std::get<String>(tokens[i]).bytes;
    if (i == 0) {
      // The root takes the first text while its key is empty (and so has no
      // literal children); a first text that shares no first byte with the
      // key goes below it.
      if (node_.key_size() == 0) continue;
      at = text[0] == node_.key()[0] ? 0 : node_.key_size();
    }
    while (!text.empty()) {
      if (at == node->key_size()) {
        const Node* hit = node->literal_child(static_cast<unsigned char>(text[0]));
        if (hit == nullptr) return false;
        const std::size_t index = static_cast<std::size_t>(hit - node->literals.data());
        Node* child = &node->literals[index];
        path.push_back(PathStep{child, node, false, index});
        node = child;
        at = 0;
      }
      const std::string_view key = node->key();
      const std::size_t n = std::min(text.size(), key.size() - at);
      if (key.compare(at, n, text.substr(0, n)) != 0) return false;
      at += n;
      text.remove_prefix(n);
    }
    if (text_breaks != nullptr && at == node->key_size() && i + 1 < tokens.size() &&
        std::holds_alternative<String>(tokens[i + 1])) {
      text_breaks->push_back(node);
    }
  }
  // Text that ends inside a key would split it: the node there would be new.
  return at == node->key_size();
}

std::optional<std::size_t> Turnout::route_of(std::string_view pattern, const InterruptCheck& interrupt) {
  PatternTokens parsed;
  if (!pattern.empty()) parsed = parse_interruptibly(pattern, interrupt);
  std::vector<PathStep> path;
  if (!follow(parsed, path, nullptr, interrupt) || !path.back().node->has_route()) return std::nullopt;
  return numbers_[path.back().node->route()];
}

std::optional<Turnout::Removed> Turnout::remove(std::string_view pattern, const InterruptCheck& interrupt) {
  PatternTokens parsed;
  if (!pattern.empty()) parsed = parse_interruptibly(pattern, interrupt);
  std::vector<PathStep> path;
  if (!follow(parsed, path, nullptr, interrupt) || !path.back().node->has_route()) return std::nullopt;
  const std::size_t number = numbers_[path.back().node->route()];
  // Routes that went below the root as its key was when they came, by
  // the root's first byte: the others.
  const int root_byte = node_.key_size() == 0 ? -1 : static_cast<unsigned char>(node_.key()[0]);
  const std::size_t from_root_key = root_byte < 0 ? 0 : string_first_[static_cast<std::size_t>(root_byte)];
  const bool keyed_by_root = root_byte >= 0 && first_text_byte(tokens(number)) == root_byte;
  if (keyed_by_root && id() > from_root_key) return rebuild_without(number, interrupt);
  return remove_in_place(number, path, interrupt);
}

std::optional<Turnout::Removed> Turnout::remove_in_place(std::size_t number, std::vector<PathStep>& path,
                                                         const InterruptCheck& interrupt) {
  const std::size_t last = path.size() - 1;
  Node& end = *path[last].node;
  const std::size_t place = end.route();
  // The nodes that held nothing but this route and the way to it go: the
  // end node when it has no children, then each node above it left with
  // nothing, up to the deepest that keeps something (the root at least).
  std::size_t kept = last;
  if (last != 0 && !end.has_children()) {
    kept = last - 1;
    while (kept > 0) {
      const Node& node = *path[kept].node;
      if (node.has_route() || node.literals.size() + node.parameter_count() != 1) break;
      --kept;
    }
  }
  const bool prunes = kept < last;
  const bool gone_is_parameter = prunes && path[kept + 1].parameter;

  // Where this route's text tokens meet, the route alone may have split a
  // node; where another's do, a build keeps the boundary.
  std::vector<const Node*> own_breaks;
  std::vector<const Node*> other_breaks;
  std::vector<PathStep> walked;
  // A route that went below the root as its key was does not follow from
  // the root as the tree is now: where its texts meet is not known, and the
  // tree is built anew.
  const auto reaches = [&](std::size_t at, std::vector<const Node*>& breaks) {
    return follow(tokens_[at], walked, &breaks, interrupt) && walked.back().node->route() == at;
  };
  if (has_split_text(tokens_[place]) && !reaches(place, own_breaks)) return rebuild_without(number, interrupt);
  for (const std::uint32_t other : split_text_routes_) {
    if (other != place && !reaches(other, other_breaks)) return rebuild_without(number, interrupt);
  }
  const auto listed = [](const std::vector<const Node*>& nodes, const Node* node) {
    return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
  };
  // Whether the node at step `i` joins its one literal child once the route
  // is out: the end node when it stays, the node that loses a child, and the
  // nodes where this route's texts met are the ones that can.
  const auto joins = [&](std::size_t i) {
    if (i > kept) return false;
    const Node& node = *path[i].node;
    const bool loses = prunes && i == kept;
    if (i != last && !loses && !listed(own_breaks, &node)) return false;
    if (node.is_param || (i != last && node.has_route())) return false;
    const std::size_t literals = node.literals.size() - (loses && !gone_is_parameter ? 1 : 0);
    const std::size_t parameters = node.parameter_count() - (loses && gone_is_parameter ? 1 : 0);
    return literals == 1 && parameters == 0 && !listed(other_breaks, &node);
  };
  // Runs of joining nodes down the path, each with its joined key, made
  // before anything changes. Down the path, the next node is a joining
  // node's one child, above the node that loses a child.
  struct Join {
    std::size_t first;
    std::size_t last;
    NodeKey key;
  };
  std::vector<Join> joins_found;
  for (std::size_t i = 0; i <= kept; ++i) {
    if (!joins(i)) continue;
    std::size_t j = i;
    while (j < kept && joins(j + 1)) ++j;
    joins_found.push_back(Join{i, j, NodeKey()});
    i = j;
  }
  for (Join& join : joins_found) {
    std::string joined;
    for (std::size_t i = join.first; i <= join.last; ++i) joined += path[i].node->key();
    // The one literal child: the one not on the path when a literal goes.
    const Node& bottom = *path[join.last].node;
    const bool other_literal = prunes && join.last == kept && !gone_is_parameter && path[kept + 1].index == 0;
    joined += bottom.literals[other_literal ? 1 : 0].key();
    join.key = NodeKey(joined);
  }
  // The ids of the nodes that go: the ones cut off, the ones joined below
  // the top of each run, and the child each run takes in.
  std::vector<std::uint32_t> freed_ids;
  if (prunes) {
    for (std::size_t i = kept + 1; i <= last; ++i) freed_ids.push_back(path[i].node->id);
  }
  for (const Join& join : joins_found) {
    for (std::size_t i = join.first + 1; i <= join.last; ++i) freed_ids.push_back(path[i].node->id);
    const Node& bottom = *path[join.last].node;
    const bool other_literal = prunes && join.last == kept && !gone_is_parameter && path[kept + 1].index == 0;
    freed_ids.push_back(bottom.literals[other_literal ? 1 : 0].id);
  }
  node_ids_.free.reserve(node_ids_.free.size() + freed_ids.size());
  free_places_.reserve(free_places_.size() + 1);

  // Nothing from here on allocates or throws.
  std::string value = std::move(values_[place]);
  end.clear_route();
  if (prunes) {
    Node& parent = *path[kept].node;
    const PathStep& gone = path[kept + 1];
    if (gone.parameter) {
      parent.remove_parameter(gone.index);
    } else {
      parent.literals.erase(parent.literals.begin() + gone.index);
      parent.index_children();
    }
  }
  for (Join& join : joins_found) {
    Node& top = *path[join.first].node;
    Node& bottom = *path[join.last].node;
    Node child = std::move(bottom.literals.front());
    bottom.literals.pop_back();
    // The chain in between, now a leaf at its foot, goes as one.
    Node chain;
    if (join.first != join.last) {
      chain = std::move(top.literals.front());
      top.literals.pop_back();
    }
    top.take_below(child);
    top.set_key(std::move(join.key));
  }
  if (!node_.has_route() && !node_.has_children()) node_.set_key(NodeKey());
  node_ids_.free.insert(node_ids_.free.end(), freed_ids.begin(), freed_ids.end());
  node_ids_.live -= freed_ids.size();
  forget_route(number);
  program_.reset();
  return Removed{number, std::move(value)};
}

std::optional<Turnout::Removed> Turnout::rebuild_without(std::size_t number, const InterruptCheck& interrupt) {
  // A tree that branches needs room to be torn down in: the new one if the
  // build fails, the old one once it is in. The room grows ahead of the new
  // tree, by what the next route can add: two nodes a token at most.
  Turnout fresh;
  std::vector<Node> room;
  try {
    room.reserve(node_count());
    std::vector<std::size_t> renumbered(id(), kNoRoute);
    for (std::size_t i = 0; i < id(); ++i) {
      if (i == number) continue;
      interrupt();
      const std::size_t most = fresh.node_count() + 2 * tokens(i).size() + 1;
      if (room.capacity() < most) room.reserve(std::max(most, 2 * room.capacity()));
      // A route with no tokens came from the empty pattern; any other keeps
      // the tokens of a pattern, whichever set it last.
      renumbered[i] = fresh.insert_parsed(tokens(i), tokens(i).empty(), value(i), interrupt);
    }
    // The replacements made before, by the routes' new numbers, then any the
    // build made where two routes met.
    std::vector<Replaced> replaced;
    replaced.reserve(replaced_.size() + fresh.replaced_.size());
    for (const Replaced& before : replaced_) {
      if (before.route != number) replaced.push_back(Replaced{renumbered[before.route], before.pattern, before.value});
    }
    for (Replaced& during : fresh.replaced_) replaced.push_back(std::move(during));
    fresh.replaced_.swap(replaced);
  } catch (...) {
    fresh.node_.tear_down(room);
    throw;
  }
  Removed removed{number, std::move(values_[order_[number]])};
  Node old = std::move(node_);
  *this = std::move(fresh);
  old.tear_down(room);
  return removed;
}

void Turnout::forget_route(std::size_t number) noexcept {
  const std::size_t place = order_[number];
  const PatternTokens& gone = tokens_[place];
  if (const int byte = first_text_byte(gone); byte >= 0) --string_first_[static_cast<std::size_t>(byte)];
  const auto at = std::lower_bound(split_text_routes_.begin(), split_text_routes_.end(), place);
  if (at != split_text_routes_.end() && *at == place) split_text_routes_.erase(at);
  PatternTokens().swap(tokens_[place]);
  std::string().swap(values_[place]);
  // Its names stay in the pool, which other routes may share.
  routes_[place] = Route{};
  numbers_[place] = kFreePlace;
  free_places_.push_back(static_cast<std::uint32_t>(place));
  order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(number));
  for (std::size_t i = number; i < order_.size(); ++i) numbers_[order_[i]] = static_cast<std::uint32_t>(i);
  static_.forget_route(place);
  static_.compact();
  // The route's own replacements go with it.
  replaced_.erase(std::remove_if(replaced_.begin(), replaced_.end(),
                                 [number](const Replaced& before) { return before.route == number; }),
                  replaced_.end());
  for (Replaced& before : replaced_) {
    if (before.route > number) --before.route;
  }
}

}  // namespace turnout
