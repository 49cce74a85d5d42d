#include "turnout/lib.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "turnout/first_path.h"
#include "turnout/utf8.h"

namespace turnout {
namespace {

// Parses like parse_pattern, and lets the host stop a parse of a huge pattern.
PatternTokens parse_interruptibly(std::string_view pattern, const InterruptCheck& interrupt) {
  PatternTokens tokens;
  PatternParser parser(pattern);
  std::size_t bytes_seen = 0;
  std::size_t next_check = kInterruptEvery;
  while (std::optional<PatternToken> token = parser.next_token()) {
    bytes_seen += std::holds_alternative<String>(*token) ? std::get<String>(*token).bytes.size() : 2;
    tokens.push_back(std::move(*token));
    if (bytes_seen >= next_check) {
      next_check = bytes_seen + kInterruptEvery;
      interrupt();
    }
  }
  return tokens;
}

bool only_text(const PatternTokens& tokens) {
  for (const PatternToken& token : tokens) {
    if (!std::holds_alternative<String>(token)) return false;
  }
  return true;
}

}  // namespace

// Appends the pattern's parameter names to the runs, as places in the pool,
// and returns where they start; a name new to the table joins the pool. Done
// before the tree changes; drop_names takes it back.
std::size_t Turnout::add_names(const PatternTokens& tokens) {
  const NamesMark mark{name_runs_.size(), names_.size(), name_bytes_.size()};
  try {
    for (const PatternToken& token : tokens) {
      const Parameter* parameter = std::get_if<Parameter>(&token);
      if (parameter == nullptr) continue;
      const std::string_view name = param_name_text(parameter->name);
      std::string key(name);
      const auto known = name_places_.find(key);
      std::uint32_t place;
      if (known != name_places_.end() && known->second < names_.size() &&
          name_bytes_.compare(names_[known->second].offset, names_[known->second].size, name) == 0) {
        place = known->second;
      } else {
        if (names_.size() >= UINT32_MAX) throw std::length_error("the route table is full");
        place = static_cast<std::uint32_t>(names_.size());
        names_.push_back(NameSpan{name_bytes_.size(), name.size(), nullptr, is_valid_utf8(name)});
        name_bytes_.append(name);
        if (known != name_places_.end()) {
          known->second = place;
        } else {
          name_places_.emplace(std::move(key), place);
        }
      }
      // Routes keep where their runs start and end in 32 bits.
      if (name_runs_.size() >= UINT32_MAX) throw std::length_error("the route table is full");
      name_runs_.push_back(place);
    }
  } catch (...) {
    drop_names(mark);
    throw;
  }
  return mark.runs;
}

void Turnout::drop_names(const NamesMark& mark) noexcept {
  name_runs_.resize(mark.runs);
  names_.resize(mark.names);
  name_bytes_.resize(mark.bytes);
}

std::size_t Turnout::insert(std::string_view pattern, std::string value, const InterruptCheck& interrupt) {
  // Everything that can fail comes before the tree changes, and the tree
  // takes back its own edits when it fails: a failed insertion leaves the
  // table as it was.
  PatternTokens tokens;
  if (!pattern.empty()) tokens = parse_interruptibly(pattern, interrupt);
  program_.reset();
  // Nodes keep route numbers in 32 bits: a full table takes no route, not
  // even one it has, rather than number one wrongly.
  if (routes_.size() >= kMaxRoutes) throw std::length_error("the route table is full");
  if (routes_.size() == routes_.capacity()) routes_.reserve(2 * routes_.size() + 8);
  if (values_.size() == values_.capacity()) values_.reserve(routes_.capacity());
  if (tokens_.size() == tokens_.capacity()) tokens_.reserve(routes_.capacity());
  Node* end = &node_;
  const bool root_was_empty = node_.key_size() == 0;
  const NamesMark mark{name_runs_.size(), names_.size(), name_bytes_.size()};
  std::size_t first_name = name_runs_.size();
  std::size_t name_count = 0;
  if (!pattern.empty()) {
    first_name = add_names(tokens);
    name_count = name_runs_.size() - first_name;
    try {
      end = &insert_tokens(node_, tokens, node_count_, interrupt);
    } catch (...) {
      drop_names(mark);
      throw;
    }
  }
  std::size_t id;
  if (end->has_route()) {
    Route& route = routes_[end->route()];
    values_[end->route()] = std::move(value);
    // The empty pattern has no tokens of its own to show; it keeps the old ones.
    if (!pattern.empty()) {
      tokens_[end->route()] = std::move(tokens);
      // The same names again need no second run.
      const bool same = route.name_count == name_count &&
                        std::equal(name_runs_.begin() + static_cast<std::ptrdiff_t>(first_name), name_runs_.end(),
                                   name_runs_.begin() + static_cast<std::ptrdiff_t>(route.first_name));
      if (same) {
        name_runs_.resize(first_name);
      } else {
        route.first_name = static_cast<std::uint32_t>(first_name);
        route.name_count = static_cast<std::uint32_t>(name_count);
      }
    }
    id = end->route();
  } else {
    // Both have room: neither can fail.
    routes_.push_back(Route{nullptr, static_cast<std::uint32_t>(first_name), static_cast<std::uint32_t>(name_count)});
    values_.push_back(std::move(value));
    tokens_.push_back(std::move(tokens));
    id = routes_.size() - 1;
    end->set_route(id);
  }
  index_static(pattern.empty() || only_text(tokens_[id]), tokens_[id], *end, root_was_empty);
  return id;
}

// Keeps the index of literal routes in step with the tree. The path of a
// literal route is read off the tree rather than the pattern, because the
// tree decides: a fresh root takes the first literal text even when it holds
// a route, and a first text that shares no byte with the root's key goes
// below it. Only a path that the literal walk from the root leads to the
// route's node is entered.
void Turnout::index_static(bool pattern_static, const PatternTokens& tokens, const Node& end, bool root_was_empty) {
  // The root's route answered the empty path until the root took a key.
  if (root_was_empty && node_.key_size() != 0 && node_.has_route()) static_.set(std::string_view(), kNoRoute);
  try {
    if (root_was_empty && node_.key_size() != 0 && node_.has_route()) static_.set(node_.key(), node_.route());
    if (!pattern_static || &end == &node_) {
      if (&end == &node_ && literal_end(node_, node_.key()) == &node_) static_.set(node_.key(), node_.route());
      return;
    }
    std::string path;
    const std::string& first = std::get<String>(tokens.front()).bytes;
    if (node_.key_size() != 0 && node_.key()[0] != first[0]) path = node_.key();
    for (const PatternToken& token : tokens) path += std::get<String>(token).bytes;
    if (literal_end(node_, path) == &end) static_.set(path, end.route());
  } catch (const std::bad_alloc&) {
    // The index only saves time: a path missing from it is searched for.
  }
}

void Turnout::fill(RouteMatch& match, std::size_t id) const {
  const Route& route = routes_[id];
  match.id = id;
  match.stored_value = &values_[id];
  match.value_slot = route.value_slot;
  match.captured.clear();
  match.name_bytes = name_bytes_.data();
  match.name_pool = names_.data();
  match.name_runs = name_runs_.data();
  match.first_name = route.first_name;
  match.name_count = route.name_count;
}

const Program& Turnout::program(const InterruptCheck& interrupt) const {
  // A lookup that lets the host run code may meet another lookup of this
  // table in it, which finds the program built or builds its own; either
  // way the program is only installed once complete.
  if (!program_) program_ = std::make_shared<const Program>(node_, interrupt);
  return *program_;
}

bool Turnout::find(std::string_view path, RouteMatch& match, const InterruptCheck& interrupt,
                   FindReport* report) const {
  // The index hashes the path once.
  std::size_t work = path.size() + 1;
  std::size_t id = static_.find(path);
  if (id != kNoRoute) {
    if (report != nullptr) *report = FindReport{work, 0, Engine::kBacktrack, false};
    fill(match, id);
    return true;
  }
  Captures captures;
  const FirstPathResult first = find_first_path(node_, path, captures, work);
  if (first.outcome == FirstPathOutcome::Match) {
    id = first.route;
    if (report != nullptr) *report = FindReport{work, 0, Engine::kBacktrack, false};
  } else if (first.outcome == FirstPathOutcome::NoMatch) {
    if (report != nullptr) *report = FindReport{work, 0, Engine::kBacktrack, false};
    return false;
  } else {
    // The walk's work comes out of the search's allowance.
    const std::size_t budget = plain_work_budget(node_count_, path.size());
    const FindOptions options{Engine::kAuto, budget > work ? budget - work : 0, interrupt};
    FindReport searched;
    const std::optional<std::size_t> found = turnout::find(program(interrupt), path, captures, options, &searched);
    searched.work += work;
    if (report != nullptr) *report = searched;
    if (!found) return false;
    id = *found;
  }
  if (id >= routes_.size()) return false;
  fill(match, id);
  // In an ASCII path every slice is valid UTF-8; otherwise a slice may end
  // inside a character and each one is checked.
  const bool ascii = captures.empty() || is_ascii(path);
  for (const Capture& c : captures) {
    std::string_view text(path.data() + c.start, c.end - c.start);
    match.captured.push_back(ascii || is_valid_utf8(text) ? std::optional<std::string_view>(text) : std::nullopt);
  }
  return true;
}

std::optional<RouteMatch> Turnout::find(std::string_view path, const InterruptCheck& interrupt,
                                        FindReport* report) const {
  std::optional<RouteMatch> match(std::in_place);
  if (!find(path, *match, interrupt, report)) match.reset();
  return match;
}

Params RouteMatch::params() const {
  Params pairs;
  each_param([&](std::uint32_t place, const NameSpan& name, std::string_view value) {
    pairs.push_back(Param{std::string_view(name_bytes + name.offset, name.size), value, place});
    return true;
  });
  return pairs;
}

}  // namespace turnout
