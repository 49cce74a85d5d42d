#include "turnout/explain.h"

#include <optional>
#include <stdexcept>
#include <unordered_set>
#include <variant>

#include "turnout/engines.h"
#include "turnout/rules.h"

namespace turnout {
namespace {

constexpr std::uint32_t kNoRow = 0xFFFFFFFFu;

class Listener : public SearchTrace {
 public:
  Listener(const Turnout& table, std::string_view path) : table_(table), path_(path), rows_(table.id(), kNoRow) {}

  void entered(const State& state, std::size_t pos) override {
    const Node& node = *state.node;
    if (state.consume == Consume::kKey) entered_.insert(&node);
    if (state.role != Role::kParameter || !node.has_route()) return;
    if (is_repeat_kind(node.kind) && node.has_children()) {
      // A repeat that other patterns continue never returns its own route.
      note(node.route(), Considered::kContinued, pos, Considered::kName, name_of(node.route(), state.depth));
    } else if (pos == path_.size() && never_empty_at_end(node.kind)) {
      note(node.route(), Considered::kPathEnds, pos, Considered::kName, name_of(node.route(), state.depth));
    }
  }

  void key_failed(const State& state, std::size_t pos) override {
    const std::string_view key = state.node->key();
    const std::string_view rest = path_.substr(pos);
    // The path runs out inside the text, or has other bytes there.
    const bool ends = rest.size() < key.size() && key.substr(0, rest.size()) == rest;
    below(*state.node, ends ? Considered::kPathEnds : Considered::kTextDiffers, pos, Considered::kKey,
          std::string(key));
  }

  void alt_passed(const State& state, const Alt& alt, std::size_t pos) override {
    if (alt.kind == Alt::kMatch) {
      // Past a literal text that ends a route, the path goes on.
      if (state.role == Role::kAfterKey) note(alt.target, Considered::kPathGoesOn, pos);
      return;
    }
    if (alt.kind == Alt::kMatchRest) {
      // A repeat's value of at least one byte, where the path has none left.
      note(alt.target, Considered::kPathEnds, pos, Considered::kName, name_of(alt.target, state.depth));
      return;
    }
    if (alt.guard != Guard::kNotAtEnd || pos != path_.size()) return;
    // The path ends where what follows needs more of it.
    if (alt.kind == Alt::kDispatch) {
      for (const Node& child : state.node->literals) below(child, Considered::kPathEnds, pos);
    } else {
      below(*program_->state(alt.target).node, Considered::kPathEnds, pos);
    }
  }

  void value_stopped(const State& state, std::size_t pos) override {
    const Node& node = *state.node;
    if (state.role == Role::kScan) {
      // The text after the value was nowhere within its reach, unless the
      // search found it and went on from there.
      const Node& child = *program_->state(program_->alts(state)[0].target).node;
      if (entered_.count(&child) == 0) {
        below(child, Considered::kTextNotFound, pos, Considered::kKey, std::string(child.key()));
      }
    } else if (state.role == Role::kWholeRest && node.has_route()) {
      const std::size_t slash = path_.find('/', pos);
      note(node.route(), Considered::kValueHoldsSlash, slash == std::string_view::npos ? pos : slash, Considered::kName,
           name_of(node.route(), state.depth));
    }
  }

  void set_program(const Program& program) { program_ = &program; }

  // `found_place` is where the route found is kept (a node's route).
  Explanation finish(std::optional<std::size_t> found_place) {
    const std::size_t found = found_place ? table_.number_at(*found_place) : kNoRoute;
    Explanation out;
    out.complete = complete_;
    for (Considered& row : considered_) {
      if (row.route != kNoRoute && row.route != found) out.routes.push_back(std::move(row));
    }
    if (found != kNoRoute) {
      out.matched = true;
      out.routes.push_back(Considered{found, Considered::kMatched, path_.size(), Considered::kNoText, {}});
    }
    return out;
  }

 private:
  // The name of the parameter at `slot` of the route kept at `place` (a
  // node's route), as its pattern writes it: ":id", or "*1" for an unnamed
  // one.
  std::string name_of(std::size_t place, std::size_t slot) const {
    std::size_t k = 0;
    for (const PatternToken& token : table_.tokens(table_.number_at(place))) {
      if (const auto* parameter = std::get_if<Parameter>(&token)) {
        if (k++ != slot) continue;
        const std::string_view name = param_name_text(parameter->name);
        return std::holds_alternative<Named>(parameter->name) ? ":" + std::string(name) : std::string(name);
      }
    }
    return std::string();
  }

  // Every route at and below `node` (the first kRoutesPerStep of them).
  void below(const Node& node, Considered::Why why, std::size_t pos, Considered::Text kind = Considered::kNoText,
             const std::string& text = std::string()) {
    std::vector<const Node*> stack{&node};
    std::size_t found = 0;
    while (!stack.empty()) {
      const Node* at = stack.back();
      stack.pop_back();
      if (at->has_route()) {
        if (++found > Explanation::kRoutesPerStep) {
          complete_ = false;
          return;
        }
        note(at->route(), why, pos, kind, text);
      }
      for (const Node& child : at->literals) stack.push_back(&child);
      for (const Node& child : at->parameters()) stack.push_back(&child);
    }
  }

  // Notes why the route kept at `place` (a node's route) was passed over.
  void note(std::size_t place, Considered::Why why, std::size_t pos, Considered::Text kind = Considered::kNoText,
            std::string text = std::string()) {
    const std::size_t route = table_.number_at(place);
    std::uint32_t& row = rows_[route];
    if (row == kNoRow) {
      if (considered_.size() >= Explanation::kMaxRoutes) {
        complete_ = false;
        return;
      }
      row = static_cast<std::uint32_t>(considered_.size());
      considered_.push_back(Considered{route, why, pos, kind, std::move(text)});
      return;
    }
    considered_[row] = Considered{route, why, pos, kind, std::move(text)};
  }

  const Turnout& table_;
  std::string_view path_;
  const Program* program_ = nullptr;
  std::vector<std::uint32_t> rows_;          // by route: its row in considered_
  std::unordered_set<const Node*> entered_;  // literal nodes whose key the search compared
  std::vector<Considered> considered_;
  bool complete_ = true;
};

}  // namespace

Explanation explain_lookup(const Turnout& table, std::string_view path, const InterruptCheck& interrupt) {
  const Program& program = table.program(interrupt);
  Captures captures;
  // The plain search first, as a lookup runs it; past its budget, the search
  // that remembers what it tried, whose steps are the same less the repeats.
  {
    Listener listener(table, path);
    listener.set_program(program);
    Meter meter(interrupt, plain_work_budget(table.node_count(), path.size()));
    const EngineResult result = backtrack(program, path, false, captures, meter, &listener);
    if (result.kind != EngineResult::kGaveUp) {
      return listener.finish(result.kind == EngineResult::kFound ? std::optional<std::size_t>(result.route)
                                                                 : std::nullopt);
    }
  }
  if (!bitmap_fits(program, path.size())) {
    throw std::length_error("the lookup of this path is too long to trace");
  }
  Listener listener(table, path);
  listener.set_program(program);
  Meter meter(interrupt);
  const EngineResult result = backtrack(program, path, true, captures, meter, &listener);
  return listener.finish(result.kind == EngineResult::kFound ? std::optional<std::size_t>(result.route) : std::nullopt);
}

}  // namespace turnout
