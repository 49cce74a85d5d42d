#include "turnout/lib.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "turnout/first_path.h"
#include "turnout/pattern_text.h"
#include "turnout/utf8.h"

namespace turnout {
namespace {

// At most this many tokens: every token but the first literal text begins
// with ":", "*", "+" or a backslash, or follows a token that does.
std::size_t token_bound(std::string_view pattern) {
  std::size_t markers = 0;
  for (char c : pattern) markers += c == ':' || c == '*' || c == '+' || c == '\\';
  return 2 * markers + 1;
}

}  // namespace

// Parses like parse_pattern, and lets the host stop a parse of a huge
// pattern. The tokens get their room at once: growing a vector of millions of
// tokens moves them all, for seconds, with no chance to stop.
PatternTokens parse_interruptibly(std::string_view pattern, const InterruptCheck& interrupt) {
  PatternTokens tokens;
  tokens.reserve(token_bound(pattern));
  PatternParser parser(pattern);
  // Work in bytes read, and a token's making counted as 32 more.
  constexpr std::size_t kTokenWork = 32;
  std::size_t work = 0;
  std::size_t next_check = kInterruptEvery;
  while (std::optional<PatternToken> token = parser.next_token()) {
    const String* text = std::get_if<String>(&*token);
    work +=
        kTokenWork + (text != nullptr ? text->bytes.size() : param_name_text(std::get<Parameter>(*token).name).size());
    tokens.push_back(std::move(*token));
    if (work >= next_check) {
      next_check = work + kInterruptEvery;
      interrupt();
    }
  }
  return tokens;
}

namespace {

bool only_text(const PatternTokens& tokens) {
  for (const PatternToken& token : tokens) {
    if (!std::holds_alternative<String>(token)) return false;
  }
  return true;
}

}  // namespace

// Appends the pattern's parameter names to the runs, as places in the pool,
// and returns where they start; a name new to the table joins the pool and
// the name index. Done before the tree changes; drop_names takes it back.
std::size_t Turnout::add_names(const PatternTokens& tokens, NamesMark& mark, const InterruptCheck& interrupt) {
  mark = NamesMark{name_runs_.size(), names_.size(), name_bytes_.size(), {}};
  // A name costs a hash and a search, and a new one a copy or two: far more
  // than a byte of parsing, so the host hears from here more often.
  constexpr std::size_t kNamesBetweenChecks = kInterruptEvery / 64;
  std::size_t until_check = kNamesBetweenChecks;
  try {
    for (const PatternToken& token : tokens) {
      const Parameter* parameter = std::get_if<Parameter>(&token);
      if (parameter == nullptr) continue;
      const std::string_view name = param_name_text(parameter->name);
      if (names_.size() >= UINT32_MAX) throw std::length_error("the route table is full");
      // Room to note the entry first, so that an entry made is always noted.
      if (mark.places.size() == mark.places.capacity()) mark.places.reserve(2 * mark.places.size() + 8);
      const auto entry = name_places_.try_emplace(std::string(name), static_cast<std::uint32_t>(names_.size()));
      if (entry.second) {
        mark.places.push_back(&*entry.first);
        names_.push_back(NameSpan{name_bytes_.size(), name.size(), nullptr, is_valid_utf8(name)});
        name_bytes_.append(name);
      }
      // Routes keep where their runs start and end in 32 bits.
      if (name_runs_.size() >= UINT32_MAX) throw std::length_error("the route table is full");
      name_runs_.push_back(entry.first->second);
      if (--until_check == 0) {
        until_check = kNamesBetweenChecks;
        interrupt();
      }
    }
  } catch (...) {
    drop_names(mark);
    throw;
  }
  return mark.runs;
}

void Turnout::drop_names(const NamesMark& mark) noexcept {
  // Entries stay where they are when the index grows, though its iterators
  // do not: each is found again by its own key.
  for (const NamePlaces::value_type* entry : mark.places) name_places_.erase(name_places_.find(entry->first));
  name_runs_.resize(mark.runs);
  names_.resize(mark.names);
  name_bytes_.resize(mark.bytes);
}

std::size_t Turnout::insert(std::string_view pattern, std::string value, const InterruptCheck& interrupt) {
  PatternTokens tokens;
  if (!pattern.empty()) tokens = parse_interruptibly(pattern, interrupt);
  return insert_parsed(std::move(tokens), pattern.empty(), std::move(value), interrupt);
}

std::size_t Turnout::insert_parsed(PatternTokens tokens, bool empty_pattern, std::string value,
                                   const InterruptCheck& interrupt) {
  // Everything that can fail comes before the tree changes, and the tree
  // takes back its own edits when it fails: a failed insertion leaves the
  // table as it was.
  program_.reset();
  // A replacement keeps the route's pattern and value for the table's users
  // (it is otherwise silent): which route it replaces is found, and what it
  // keeps made, before anything changes.
  Replaced before{kNoRoute, {}, {}};
  std::size_t replaces = kNoRoute;
  if (follow(tokens, walk_, nullptr, interrupt) && walk_.back().node->has_route())
    replaces = walk_.back().node->route();
  if (replaces != kNoRoute) {
    std::string pattern = pattern_text(tokens_[replaces]);
    if (!((empty_pattern || pattern == pattern_text(tokens)) && values_[replaces] == value)) {
      before = Replaced{numbers_[replaces], std::move(pattern), values_[replaces]};
      if (replaced_.size() == replaced_.capacity()) replaced_.reserve(2 * replaced_.size() + 4);
    }
  }
  // Nodes keep places in 32 bits: a full table takes no route, not even one
  // it has, rather than place one wrongly.
  if (order_.size() >= kMaxRoutes - 1) throw std::length_error("the route table is full");
  // A new route takes a freed place, or a new one at the end.
  const bool new_place = free_places_.empty();
  const std::size_t place = new_place ? routes_.size() : free_places_.back();
  if (new_place) {
    if (routes_.size() == routes_.capacity()) routes_.reserve(2 * routes_.size() + 8);
    if (values_.size() == values_.capacity()) values_.reserve(routes_.capacity());
    if (tokens_.size() == tokens_.capacity()) tokens_.reserve(routes_.capacity());
    if (numbers_.size() == numbers_.capacity()) numbers_.reserve(routes_.capacity());
  }
  if (order_.size() == order_.capacity()) order_.reserve(2 * order_.size() + 8);
  if (split_text_routes_.size() == split_text_routes_.capacity() && has_split_text(tokens)) {
    split_text_routes_.reserve(2 * split_text_routes_.size() + 8);
  }
  Node* end = &node_;
  const bool root_was_empty = node_.key_size() == 0;
  NamesMark mark;
  std::size_t first_name = name_runs_.size();
  std::size_t name_count = 0;
  if (!empty_pattern) {
    first_name = add_names(tokens, mark, interrupt);
    name_count = name_runs_.size() - first_name;
    try {
      end = &insert_tokens(node_, tokens, node_ids_, interrupt);
    } catch (...) {
      drop_names(mark);
      throw;
    }
  }
  // Nothing below fails: every container has its room.
  if (end->has_route()) {
    const std::size_t at = end->route();
    Route& route = routes_[at];
    values_[at] = std::move(value);
    // Has room: cannot fail.
    if (before.route != kNoRoute && replaces == at) replaced_.push_back(std::move(before));
    // The empty pattern has no tokens of its own to show; it keeps the old ones.
    if (!empty_pattern) {
      note_tokens(at, &tokens_[at], tokens);
      tokens_[at] = std::move(tokens);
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
    index_static(empty_pattern || only_text(tokens_[at]), tokens_[at], *end, root_was_empty);
    return numbers_[at];
  }
  const Route route{nullptr, static_cast<std::uint32_t>(first_name), static_cast<std::uint32_t>(name_count)};
  if (new_place) {
    routes_.push_back(route);
    values_.push_back(std::move(value));
    tokens_.push_back(std::move(tokens));
    numbers_.push_back(static_cast<std::uint32_t>(order_.size()));
  } else {
    free_places_.pop_back();
    routes_[place] = route;
    values_[place] = std::move(value);
    tokens_[place] = std::move(tokens);
    numbers_[place] = static_cast<std::uint32_t>(order_.size());
  }
  order_.push_back(static_cast<std::uint32_t>(place));
  end->set_route(place);
  note_tokens(place, nullptr, tokens_[place]);
  index_static(empty_pattern || only_text(tokens_[place]), tokens_[place], *end, root_was_empty);
  return order_.size() - 1;
}

// The list of routes with texts in a row stays in order of place, which
// removal searches; insert_parsed made room for one more.
void Turnout::note_tokens(std::size_t place, const PatternTokens* before, const PatternTokens& after) noexcept {
  if (before != nullptr) {
    if (const int byte = first_text_byte(*before); byte >= 0) --string_first_[static_cast<std::size_t>(byte)];
  }
  if (const int byte = first_text_byte(after); byte >= 0) ++string_first_[static_cast<std::size_t>(byte)];
  const bool was = before != nullptr && has_split_text(*before);
  const bool is = has_split_text(after);
  if (was == is) return;
  const auto at = std::lower_bound(split_text_routes_.begin(), split_text_routes_.end(), place);
  if (is) {
    split_text_routes_.insert(at, static_cast<std::uint32_t>(place));
  } else {
    split_text_routes_.erase(at);
  }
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

void Turnout::fill(RouteMatch& match, std::size_t place) const {
  const Route& route = routes_[place];
  match.id = numbers_[place];
  match.route_place = place;
  match.stored_value = &values_[place];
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
    const std::size_t budget = plain_work_budget(node_count(), path.size());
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
