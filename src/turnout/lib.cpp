#include "turnout/lib.h"

#include "turnout/utf8.h"

namespace turnout {

std::size_t Turnout::insert(std::string_view pattern, std::string value) {
  PatternTokens tokens;
  Node* end = &node_;
  if (!pattern.empty()) {
    tokens = parse_pattern(pattern);
    end = &insert_tokens(node_, tokens, node_count_);
  }
  if (end->has_route()) {
    Route& route = routes_[end->route];
    route.value = std::move(value);
    // The empty pattern has no tokens of its own to show; it keeps the old ones.
    if (!pattern.empty()) route.tokens = std::move(tokens);
    return end->route;
  }
  routes_.push_back(Route{std::move(value), std::move(tokens)});
  end->route = routes_.size() - 1;
  return end->route;
}

std::optional<RouteMatch> Turnout::find(std::string_view path) const {
  Captures captures;
  std::optional<std::size_t> found =
      turnout::find(node_, path, captures, FindOptions{memo_allowance(node_count_)});
  if (!found || *found >= routes_.size()) return std::nullopt;
  const Route& route = routes_[*found];
  RouteMatch match{*found, route.value, &route.tokens, {}};
  // Captures arrive deepest first; the match lists them in pattern order.
  for (std::size_t i = captures.size(); i-- > 0;) {
    std::string_view text = path.substr(captures[i].start, captures[i].end - captures[i].start);
    match.captured.push_back(is_valid_utf8(text) ? std::optional<std::string_view>(text) : std::nullopt);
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
    const std::optional<std::string_view>& value = captured[k++];
    std::string_view name = param_name_text(parameter->name);
    if (value && is_valid_utf8(name)) pairs.push_back(Param{name, *value});
  }
  return pairs;
}

}  // namespace turnout
