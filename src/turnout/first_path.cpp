#include "turnout/first_path.h"

#include <cstring>

namespace turnout {
namespace {

bool skipped_when_used_up(ParamKind kind) { return kind == ParamKind::Normal || kind == ParamKind::OneOrMore; }

bool segment_kind(ParamKind kind) {
  return kind == ParamKind::OptionalSegment || kind == ParamKind::ZeroOrMoreSegment;
}

// The first parameter child that the search would enter with `rest` bytes
// left, or null; `more` tells whether another one follows it.
const Node* first_parameter(const Node& node, std::size_t rest, bool& more) {
  const Node* chosen = nullptr;
  for (const Node& child : node.parameters) {
    if (rest == 0 && skipped_when_used_up(child.kind)) continue;
    if (chosen != nullptr) {
      more = true;
      break;
    }
    chosen = &child;
  }
  return chosen;
}

class Walk {
 public:
  Walk(std::string_view path, Captures& captures) : path_(path), captures_(captures) {}

  FirstPathResult run(const Node& root, std::size_t& work) {
    const Node* node = &root;
    std::size_t at = 0;
    FirstPathResult result;
    for (;;) {
      ++work_;
      Step step = node->is_param ? parameter(*node, at) : literal(*node, at);
      if (step.next == nullptr) {
        if (step.outcome == FirstPathOutcome::Match) {
          result.outcome = FirstPathOutcome::Match;
          result.route = step.route;
        } else if (step.outcome == FirstPathOutcome::NoMatch && !passed_) {
          result.outcome = FirstPathOutcome::NoMatch;
        }
        break;
      }
      node = step.next;
      at = step.at;
    }
    work += work_;
    return result;
  }

 private:
  struct Step {
    const Node* next = nullptr;  // where to go on, or null when the walk ends
    std::size_t at = 0;
    FirstPathOutcome outcome = FirstPathOutcome::NoMatch;
    std::size_t route = kNoRoute;
  };

  static Step go(const Node* next, std::size_t at) {
    Step step;
    step.next = next;
    step.at = at;
    return step;
  }
  static Step end(FirstPathOutcome outcome, std::size_t route = kNoRoute) {
    Step step;
    step.outcome = outcome;
    step.route = route;
    return step;
  }

  Step literal(const Node& node, std::size_t at) {
    const std::string& key = node.key;
    const std::size_t left = path_.size() - at;
    work_ += key.size();
    if (left < key.size() || std::memcmp(path_.data() + at, key.data(), key.size()) != 0) {
      // A "/" that the path lacks may be stood in for by a segment parameter.
      if (key.size() == 1 && key[0] == '/') {
        for (const Node& child : node.parameters) {
          if (segment_kind(child.kind)) return end(FirstPathOutcome::Unknown);
        }
      }
      return end(FirstPathOutcome::NoMatch);
    }
    at += key.size();
    const std::size_t rest = path_.size() - at;
    if (rest == 0 && node.has_route()) return end(FirstPathOutcome::Match, node.route);
    bool more = false;
    const Node* parameter = first_parameter(node, rest, more);
    if (rest != 0) {
      if (const Node* child = node.literal_child(static_cast<unsigned char>(path_[at]))) {
        passed_ = passed_ || parameter != nullptr;
        return go(child, at);
      }
    }
    if (parameter == nullptr) return end(FirstPathOutcome::NoMatch);
    passed_ = passed_ || more;
    return go(parameter, at);
  }

  // The first "/" at or after `at`: found once and reused while the walk is
  // still before it, so that no stretch is searched twice.
  std::size_t slash_from(std::size_t at) {
    if (slash_ == kUnknown || slash_ < at) {
      const void* hit = std::memchr(path_.data() + at, '/', path_.size() - at);
      const std::size_t found =
          hit == nullptr ? kNone : static_cast<std::size_t>(static_cast<const char*>(hit) - path_.data());
      work_ += (found == kNone ? path_.size() : found + 1) - at;
      slash_ = found;
    }
    return slash_;
  }

  Step parameter(const Node& node, std::size_t at) {
    const std::size_t rest = path_.size() - at;
    switch (node.kind) {
      case ParamKind::Normal: return normal(node, at, rest);
      case ParamKind::OneOrMore:
      case ParamKind::ZeroOrMore:
      case ParamKind::ZeroOrMoreSegment:
        if (node.has_children()) return end(FirstPathOutcome::Unknown);
        if (rest == 0 && node.kind == ParamKind::OneOrMore) return end(FirstPathOutcome::NoMatch);
        if (!node.has_route()) return end(FirstPathOutcome::NoMatch);
        captures_.push_back(Capture{at, path_.size()});
        return end(FirstPathOutcome::Match, node.route);
      default: return end(FirstPathOutcome::Unknown);
    }
  }

  Step normal(const Node& node, std::size_t at, std::size_t rest) {
    if (rest == 0) return end(FirstPathOutcome::NoMatch);
    if (node.literals.size() > 1) return end(FirstPathOutcome::Unknown);
    const std::size_t slash = slash_from(at);
    // The segment's last byte, which a literal child may still start at.
    const std::size_t last = slash == kNone ? path_.size() - 1 : slash;
    bool params_usable = false;
    for (const Node& child : node.parameters) {
      if (rest > 1 || !skipped_when_used_up(child.kind)) params_usable = true;
    }
    const bool route_after = slash == kNone && node.has_route();
    if (!node.literals.empty()) {
      const Node& child = node.literals.front();
      const char first = child.key[0];
      std::size_t hit = kNone;
      if (first == '/') {
        hit = slash;
      } else {
        const void* found = std::memchr(path_.data() + at, first, last + 1 - at);
        if (found != nullptr) hit = static_cast<std::size_t>(static_cast<const char*>(found) - path_.data());
        work_ += (hit == kNone ? last + 1 : hit + 1) - at;
      }
      if (hit != kNone) {
        // The same byte later in the segment, a parameter child, or the
        // route over the whole rest would each be tried if this fails.
        passed_ = passed_ || hit < last || params_usable || route_after;
        captures_.push_back(Capture{at, hit});
        return go(&child, hit);
      }
    }
    // A parameter right below a parameter would scan the segment again.
    if (params_usable) return end(FirstPathOutcome::Unknown);
    if (route_after) {
      captures_.push_back(Capture{at, path_.size()});
      return end(FirstPathOutcome::Match, node.route);
    }
    return end(FirstPathOutcome::NoMatch);
  }

  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  static constexpr std::size_t kNone = static_cast<std::size_t>(-2);

  std::string_view path_;
  Captures& captures_;
  std::size_t work_ = 0;
  std::size_t slash_ = kUnknown;
  bool passed_ = false;
};

}  // namespace

FirstPathResult find_first_path(const Node& root, std::string_view path, Captures& captures, std::size_t& work) {
  return Walk(path, captures).run(root, work);
}

}  // namespace turnout
