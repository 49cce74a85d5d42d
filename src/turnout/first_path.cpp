#include "turnout/first_path.h"

#include <cstring>

#include "turnout/bytes.h"
#include "turnout/rules.h"

namespace turnout {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The kinds of parameter children that the search would enter with `rest`
// bytes left.
unsigned usable_kinds(const Node& node, std::size_t rest) {
  return rest == 0 ? node.param_kinds & ~kNeverEmptyAtEnd : node.param_kinds;
}

// The first parameter child that the search would enter with `rest` bytes
// left, or null; `more` tells whether another one follows it.
const Node* first_parameter(const Node& node, std::size_t rest, bool& more) {
  const unsigned usable = usable_kinds(node, rest);
  if (usable == 0) return nullptr;
  more = (usable & (usable - 1)) != 0;
  // Children are ordered by kind, one per kind: the place of the first
  // usable one is the number of kinds below it, mostly none.
  std::size_t place = 0;
  for (unsigned below = node.param_kinds & ((usable & (0u - usable)) - 1); below != 0; below &= below - 1) ++place;
  return &node.parameters()[place];
}

FirstPathResult matched(std::size_t route) { return FirstPathResult{FirstPathOutcome::Match, route}; }

}  // namespace

// One loop over the nodes of the first path. Each literal node is entered at
// a byte that its key's first byte equals (the root aside), each parameter
// node either ends the walk or steps to its one literal child. The first "/"
// at or after the walk's position is found once and reused while the walk is
// still before it, so that no stretch of the path is searched twice.
FirstPathResult find_first_path(const Node& root, std::string_view path, Captures& captures, std::size_t& work) {
  const char* const data = path.data();
  const std::size_t size = path.size();
  const Node* node = &root;
  std::size_t at = 0;
  std::size_t slash = 0;
  bool slash_known = false;
  // Whether an alternative was passed over: then a failure says nothing.
  bool passed = false;
  std::size_t units = 0;
  FirstPathOutcome failure = FirstPathOutcome::NoMatch;
  if (root.key_size() != 0 && !root.key_matches(data, size)) {
    work += 1 + root.key_size();
    if (root.key_size() == 1 && root.first_key_byte() == '/' && (root.param_kinds & kSegmentKinds) != 0)
      return FirstPathResult{};
    return FirstPathResult{FirstPathOutcome::NoMatch, kNoRoute};
  }
  bool key_matched = true;
  for (;;) {
    ++units;
    if (!node->is_param) {
      const std::size_t key_size = node->key_size();
      units += key_size;
      if (!key_matched) {
        // The first byte is known to match; the whole key is compared as
        // one word all the same, which costs less than leaving it out.
        if (!node->key_matches(data + at, size - at)) {
          // A "/" that the path lacks may be stood in for by a segment parameter.
          if (key_size == 1 && (node->param_kinds & kSegmentKinds) != 0) failure = FirstPathOutcome::Unknown;
          break;
        }
      }
      at += key_size;
      const std::size_t rest = size - at;
      if (rest == 0 && node->has_route()) {
        work += units;
        return matched(node->route());
      }
      if (rest != 0) {
        if (const Node* child = node->literal_child(static_cast<unsigned char>(data[at]))) {
          // With bytes left, every parameter child would be tried next.
          passed = passed || node->param_kinds != 0;
          node = child;
          key_matched = false;
          continue;
        }
      }
      bool more = false;
      const Node* parameter = first_parameter(*node, rest, more);
      if (parameter == nullptr) break;
      passed = passed || more;
      node = parameter;
      continue;
    }

    const std::size_t rest = size - at;
    if (node->kind != ParamKind::Normal) {
      // A repeat without children takes the rest of the path; anything else
      // is left to the search.
      if (!is_repeat_kind(node->kind) || node->has_children()) {
        failure = FirstPathOutcome::Unknown;
        break;
      }
      if ((rest == 0 && node->kind == ParamKind::OneOrMore) || !node->has_route()) break;
      captures.push_back(Capture{at, size});
      work += units;
      return matched(node->route());
    }
    if (rest == 0) break;
    if (node->literals.size() > 1) {
      failure = FirstPathOutcome::Unknown;
      break;
    }
    if (!slash_known || slash < at) {
      slash = at + find_slash(data + at, rest);
      if (slash == size) slash = kNone;
      units += (slash == kNone ? size : slash + 1) - at;
      slash_known = true;
    }
    // The segment's last byte, which a literal child may still start at.
    const std::size_t last = slash == kNone ? size - 1 : slash;
    const bool params_usable = usable_kinds(*node, rest - 1) != 0;
    const bool route_after = slash == kNone && node->has_route();
    if (!node->literals.empty()) {
      const Node& child = node->literals.front();
      const char first = static_cast<char>(child.first_key_byte());
      std::size_t hit = kNone;
      if (first == '/') {
        hit = slash;
      } else {
        const void* found = std::memchr(data + at, first, last + 1 - at);
        if (found != nullptr) hit = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        units += (hit == kNone ? last + 1 : hit + 1) - at;
      }
      if (hit != kNone) {
        // The same byte later in the segment, a parameter child, or the
        // route over the whole rest would each be tried if this fails.
        passed = passed || hit < last || params_usable || route_after;
        captures.push_back(Capture{at, hit});
        node = &child;
        at = hit;
        key_matched = false;
        continue;
      }
    }
    // A parameter right below a parameter would scan the segment again.
    if (params_usable) {
      failure = FirstPathOutcome::Unknown;
      break;
    }
    if (route_after) {
      captures.push_back(Capture{at, size});
      work += units;
      return matched(node->route());
    }
    break;
  }
  work += units;
  if (passed) failure = FirstPathOutcome::Unknown;
  return FirstPathResult{failure, kNoRoute};
}

const Node* literal_end(const Node& root, std::string_view path) {
  const Node* node = &root;
  std::size_t at = 0;
  for (;;) {
    if (node->key_size() != 0 && !node->key_matches(path.data() + at, path.size() - at)) return nullptr;
    at += node->key_size();
    if (at == path.size()) return node;
    node = node->literal_child(static_cast<unsigned char>(path[at]));
    if (node == nullptr) return nullptr;
  }
}

}  // namespace turnout
