#include "turnout/lib.h"

#include "turnout/utf8.h"

namespace turnout {
namespace {

bool names_valid(const PatternTokens& tokens) {
  for (const PatternToken& token : tokens) {
    const Parameter* parameter = std::get_if<Parameter>(&token);
    if (parameter != nullptr && !is_valid_utf8(param_name_text(parameter->name))) return false;
  }
  return true;
}

}  // namespace

std::size_t Turnout::insert(std::string_view pattern, std::string value) {
  // Everything that can fail comes before the tree changes, and the tree
  // takes back its own edits when it fails: a failed insertion leaves the
  // table as it was.
  PatternTokens tokens;
  bool valid = true;
  if (!pattern.empty()) {
    tokens = parse_pattern(pattern);
    valid = names_valid(tokens);
  }
  if (routes_.size() == routes_.capacity()) routes_.reserve(2 * routes_.size() + 8);
  Node& end = pattern.empty() ? node_ : insert_tokens(node_, tokens, node_count_);
  if (end.has_route()) {
    Route& route = routes_[end.route];
    route.value = std::move(value);
    // The empty pattern has no tokens of its own to show; it keeps the old ones.
    if (!pattern.empty()) {
      route.names_valid = valid;
      route.tokens = std::move(tokens);
    }
    return end.route;
  }
  routes_.push_back(Route{std::move(value), std::move(tokens), valid});
  end.route = routes_.size() - 1;
  return end.route;
}

std::optional<RouteMatch> Turnout::find(std::string_view path) const {
  Captures captures;
  std::optional<std::size_t> found = turnout::find(node_, path, captures, FindOptions{memo_allowance(node_count_)});
  std::optional<RouteMatch> match;
  if (!found || *found >= routes_.size()) return match;
  const Route& route = routes_[*found];
  match.emplace(*found, route.value, &route.tokens, route.names_valid);
  // In an ASCII path every slice is valid UTF-8; otherwise a slice may end
  // inside a character and each one is checked.
  const bool ascii = captures.empty() || is_ascii(path);
  // Captures arrive deepest first; the match lists them in pattern order.
  for (std::size_t i = captures.size(); i-- > 0;) {
    std::string_view text(path.data() + captures[i].start, captures[i].end - captures[i].start);
    match->captured.push_back(ascii || is_valid_utf8(text) ? std::optional<std::string_view>(text) : std::nullopt);
  }
  return match;
}

Params RouteMatch::params() const {
  Params pairs;
  std::size_t k = 0;
  for (const PatternToken& token : *tokens) {
    if (k == captured.size()) break;
    const Parameter* parameter = std::get_if<Parameter>(&token);
    if (parameter == nullptr) continue;
    const std::optional<std::string_view>& capture = captured[k++];
    std::string_view name = param_name_text(parameter->name);
    if (capture && (names_valid || is_valid_utf8(name))) pairs.push_back(Param{name, *capture});
  }
  return pairs;
}

}  // namespace turnout
