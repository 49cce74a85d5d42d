// Taking a route out leaves the table that adding the remaining routes anew,
// in route order, builds: the same text, the same lookups, on random tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "lookup_harness.h"
#include "tree_invariants.h"
#include "turnout/lib.h"
#include "turnout/pattern_text.h"
#include "turnout/utf8.h"

namespace {

// Texts with escapes (two texts in a row) and several first bytes, so that
// routes go below the root as its key is; parameters of every kind.
const std::vector<std::string> kTextPieces = {"/",  "/",  "a",   "b",   "ab",  "-",    ".",  "x",
                                              "/a", "/b", "/ab", "\\:", "\\a", "\xC3", "/ab"};
const std::vector<std::string> kParamPieces = {":p", ":q", ":p?", ":p+", ":p*", "*", "+", "/:p", "/:p?", "/:p*", "/*"};
const std::string kPathBytes = "ab/-.x:\xC3";

std::string random_pattern(std::mt19937& rng, bool slash_first) {
  std::string pattern = slash_first ? "/" : "";
  for (int i = static_cast<int>(rng() % 6); i > 0; --i) {
    pattern += rng() % 3 == 0 ? kParamPieces[rng() % kParamPieces.size()] : kTextPieces[rng() % kTextPieces.size()];
  }
  return pattern;
}

std::string random_path(std::mt19937& rng) {
  std::string path;
  for (int i = static_cast<int>(rng() % 11); i > 0; --i) path += kPathBytes[rng() % kPathBytes.size()];
  return path;
}

struct Listed {
  std::string pattern;
  std::string value;
};

// The routes as patterns that add them again, in route order.
std::vector<Listed> listing(const turnout::Turnout& table) {
  std::vector<Listed> routes;
  for (std::size_t i = 0; i < table.id(); ++i)
    routes.push_back({turnout::pattern_text(table.tokens(i)), table.value(i)});
  return routes;
}

turnout::Turnout build(const std::vector<Listed>& routes) {
  turnout::Turnout table;
  for (const Listed& route : routes) table.insert(route.pattern, route.value);
  return table;
}

// A pattern of the same shape as route `id`'s: its named parameters renamed.
std::string same_shape(const turnout::Turnout& table, std::size_t id) {
  turnout::PatternTokens tokens = table.tokens(id);
  for (turnout::PatternToken& token : tokens) {
    if (auto* parameter = std::get_if<turnout::Parameter>(&token)) {
      if (auto* named = std::get_if<turnout::Named>(&parameter->name)) named->name += "z";
    }
  }
  return turnout::pattern_text(tokens);
}

// Whether text that begins with `first` would be read otherwise right after
// the parameter that ends `tokens`.
bool needs_escape(const turnout::PatternTokens& tokens, char first) {
  const auto& parameter = std::get<turnout::Parameter>(tokens.back());
  if (parameter.kind == turnout::ParamKind::Normal)
    return std::string_view("-./~").find(first) == std::string_view::npos;
  const bool after_slash = tokens.size() >= 2 && std::holds_alternative<turnout::String>(tokens[tokens.size() - 2]) &&
                           std::get<turnout::String>(tokens[tokens.size() - 2]).bytes.back() == '/';
  const bool loose = parameter.kind == turnout::ParamKind::Optional || parameter.kind == turnout::ParamKind::ZeroOrMore;
  return loose && after_slash && first == '/';
}

// A pattern that reaches route `id`: its own, or where the root's key was
// split above a route that went below the root as the key was (the empty
// pattern's, one that begins with a parameter), the way down to it.
std::string shape_of(turnout::Turnout& table, std::size_t id, const std::string& listed) {
  if (table.route_of(listed) == id) return listed;
  struct Down {
    const turnout::Node* node;
    turnout::PatternTokens tokens;
  };
  std::vector<Down> stack{{&table.node(), {}}};
  while (!stack.empty()) {
    Down down = std::move(stack.back());
    stack.pop_back();
    const turnout::Node& node = *down.node;
    if (node.is_param) {
      down.tokens.push_back(turnout::Parameter{turnout::Named{"p"}, node.kind});
    } else if (node.key_size() != 0) {
      if (!down.tokens.empty() && std::holds_alternative<turnout::String>(down.tokens.back())) {
        std::get<turnout::String>(down.tokens.back()).bytes += node.key();
      } else if (!down.tokens.empty() && needs_escape(down.tokens, node.key()[0])) {
        // Its first byte alone after a parameter, where an escape keeps it
        // from joining the name or making the parameter a whole segment.
        down.tokens.push_back(turnout::String{std::string(node.key().substr(0, 1))});
        if (node.key_size() > 1) down.tokens.push_back(turnout::String{std::string(node.key().substr(1))});
      } else {
        down.tokens.push_back(turnout::String{std::string(node.key())});
      }
    }
    if (node.has_route() && table.number_at(node.route()) == id) return turnout::pattern_text(down.tokens);
    for (const turnout::Node& child : node.literals) stack.push_back({&child, down.tokens});
    for (const turnout::Node& child : node.parameters()) stack.push_back({&child, down.tokens});
  }
  return listed;
}

struct Lookup {
  std::optional<std::size_t> route;
  std::string value;
  std::vector<std::optional<std::string>> captured;
  std::vector<std::string> names;
  bool operator==(const Lookup& other) const {
    return route == other.route && value == other.value && captured == other.captured && names == other.names;
  }
};

Lookup look_up(const turnout::Turnout& table, const std::string& path) {
  Lookup out;
  const std::optional<turnout::RouteMatch> match = table.find(path);
  if (!match) return out;
  out.route = match->id;
  out.value = std::string(match->value());
  for (const auto& value : match->captured)
    out.captured.push_back(value ? std::optional<std::string>(*value) : std::nullopt);
  for (const turnout::Param& param : match->params()) out.names.emplace_back(param.name);
  return out;
}

void literal_paths(const turnout::Node& node, const std::string& prefix, std::vector<std::string>& out) {
  const std::string here = prefix + std::string(node.key());
  out.push_back(here);
  for (const turnout::Node& child : node.literals) literal_paths(child, here, out);
}

// Paths both tables spell, paths shaped like their patterns, random ones.
std::vector<std::string> paths_for(const turnout::Turnout& a, const turnout::Turnout& b,
                                   const std::vector<Listed>& routes, std::mt19937& rng) {
  std::vector<std::string> paths;
  literal_paths(a.node(), "", paths);
  literal_paths(b.node(), "", paths);
  for (const Listed& route : routes) {
    for (int i = 0; i < 3; ++i) paths.push_back(harness::path_like(route.pattern, rng, random_path));
  }
  for (int i = 0; i < 10; ++i) paths.push_back(random_path(rng));
  for (std::size_t i = 0, n = paths.size(); i < n; ++i) paths.push_back(paths[i] + "/");
  return paths;
}

::testing::AssertionResult same_table(const turnout::Turnout& removed, const turnout::Turnout& fresh,
                                      const std::vector<Listed>& routes, std::mt19937& rng) {
  if (removed.debug_text() != fresh.debug_text()) {
    return ::testing::AssertionFailure() << "after the removal:\n"
                                         << removed.debug_text() << "\na fresh build:\n"
                                         << fresh.debug_text();
  }
  if (const std::string failure = table_invariant_failure(removed); !failure.empty()) {
    return ::testing::AssertionFailure() << failure;
  }
  if (removed.node_count() != fresh.node_count()) return ::testing::AssertionFailure() << "node count";
  for (const std::string& path : paths_for(removed, fresh, routes, rng)) {
    if (!(look_up(removed, path) == look_up(fresh, path))) {
      return ::testing::AssertionFailure() << "lookup of \"" << path << "\" differs in\n" << removed.debug_text();
    }
  }
  return ::testing::AssertionSuccess();
}

// Tables whose text is that of a fresh build of their own listing: every one
// an insertion-only table gives, unless a route was replaced by a pattern of
// the same shape with other escapes or leading text. From each, the routes
// are taken out one by one in random order, each time by a pattern of the
// route's shape, and compared with a fresh build of the routes left; now and
// then a new route comes in between.
TEST(Removal, LeavesWhatAFreshBuildOfTheRemainingRoutesGives) {
  std::mt19937 rng(22);
  std::size_t tables = 0;
  std::size_t collapsed = 0;
  std::size_t replaced = 0;
  std::size_t unnamed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<Listed> patterns;
    const bool slash_first = rng() % 4 != 0;
    for (int i = static_cast<int>(rng() % 9) + 1; i > 0; --i) {
      const std::string pattern = rng() % 12 == 0 ? std::string() : random_pattern(rng, slash_first || rng() % 3 == 0);
      patterns.push_back({pattern, "r" + std::to_string(round) + "." + std::to_string(i)});
    }
    turnout::Turnout table = build(listing(build(patterns)));
    if (table.debug_text() != build(listing(table)).debug_text()) continue;
    ++tables;
    // Now and then a new route comes between removals, and takes the place
    // that one freed.
    int additions = 4;
    while (table.id() > 0) {
      std::vector<Listed> routes = listing(table);
      // A route that a later one replaced with other leading text (an
      // addition, or a build in which two routes meet) leaves a table that
      // its own listing no longer builds: the claim is for those that it does.
      if (table.debug_text() != build(routes).debug_text()) {
        ++replaced;
        break;
      }
      std::size_t id = rng() % table.id();
      std::string shape;
      for (std::size_t tried = 0; tried < table.id(); ++tried, id = (id + 1) % table.id()) {
        shape = shape_of(table, id, rng() % 2 == 0 ? routes[id].pattern : same_shape(table, id));
        if (table.route_of(shape) == id) break;
        // A route that begins with an optional parameter and went below a
        // text that ends in "/" cannot be named: that would be a whole
        // segment.
        ++unnamed;
        shape.clear();
      }
      if (shape.empty() && !(routes[id].pattern.empty() && table.route_of("") == id)) break;
      const std::optional<turnout::Turnout::Removed> removed = table.remove(shape);
      ASSERT_TRUE(removed.has_value()) << shape << "\n" << table.debug_text();
      EXPECT_EQ(removed->number, id);
      EXPECT_EQ(removed->value, routes[id].value);
      routes.erase(routes.begin() + static_cast<std::ptrdiff_t>(id));
      if (additions > 0 && rng() % 3 == 0) {
        --additions;
        routes.push_back({random_pattern(rng, slash_first), "new" + std::to_string(additions)});
        table.insert(routes.back().pattern, routes.back().value);
      }
      const turnout::Turnout fresh = build(routes);
      if (fresh.id() != routes.size()) ++collapsed;
      ASSERT_TRUE(same_table(table, fresh, routes, rng)) << "removing \"" << shape << "\"";
    }
  }
  EXPECT_GT(tables, 2500u);
  // Some removals give a build in which two remaining routes are one: a
  // route that went below the root as its key was lands where another is.
  EXPECT_GT(collapsed, 0u);
  EXPECT_LT(replaced, tables / 10);
  EXPECT_LT(unnamed, tables / 10);
}

// A node with no route, no parameter child and one literal child: a link
// that a build makes only where a route's text tokens meet.
bool is_link(const turnout::Node& node) {
  return !node.is_param && !node.has_route() && node.parameter_count() == 0 && node.literals.size() == 1;
}

// Where the table's links end, as the way down from the root (parameters as
// their kind's number in brackets).
std::set<std::string> links(const turnout::Turnout& table) {
  std::set<std::string> out;
  std::vector<std::pair<const turnout::Node*, std::string>> stack{{&table.node(), ""}};
  while (!stack.empty()) {
    auto [node, prefix] = stack.back();
    stack.pop_back();
    const std::string here =
        prefix + (node->is_param ? "[" + std::to_string(static_cast<int>(node->kind)) + "]" : std::string(node->key()));
    if (is_link(*node)) out.insert(here);
    for (const turnout::Node& child : node->literals) stack.push_back({&child, here});
    for (const turnout::Node& child : node->parameters()) stack.push_back({&child, here});
  }
  return out;
}

// The tree drawn with every link joined to its child.
std::string joined_drawing(const turnout::Turnout& table, const turnout::Node& node, const std::string& pad) {
  std::string key = node.is_param ? "[" + std::to_string(static_cast<int>(node.kind)) + "]" : std::string(node.key());
  const turnout::Node* at = &node;
  while (is_link(*at)) {
    at = &at->literals.front();
    key += at->key();
  }
  std::string out = pad + key + (at->has_route() ? " #" + std::to_string(table.number_at(at->route())) : "") + "\n";
  for (const turnout::Node& child : at->literals) out += joined_drawing(table, child, pad + "  ");
  for (const turnout::Node& child : at->parameters()) out += joined_drawing(table, child, pad + "  ");
  return out;
}

// A table in which a route's pattern was replaced by one of the same shape
// with other escapes keeps the links that the earlier pattern made ("nodes
// are never merged again"), and a fresh build of its listing lacks them.
// A removal keeps those links where it does not join them, and adds none:
// beyond them the table is the fresh build.
TEST(Removal, KeepsOnlyTheLinksThatReplacedPatternsLeft) {
  std::mt19937 rng(2222);
  std::size_t with_links = 0;
  for (int round = 0; round < 2000; ++round) {
    turnout::Turnout table;
    std::vector<std::string> patterns;
    for (int i = static_cast<int>(rng() % 7) + 1; i > 0; --i) patterns.push_back(random_pattern(rng, true));
    for (const std::string& pattern : patterns) {
      // Now and then first the same shape with a text split in two by an
      // escape of its second character.
      turnout::PatternTokens tokens = turnout::parse_pattern(pattern);
      for (std::size_t t = 0; t < tokens.size(); ++t) {
        auto* text = std::get_if<turnout::String>(&tokens[t]);
        if (text == nullptr || text->bytes.size() < 2 || rng() % 3 != 0 || !turnout::is_ascii(text->bytes)) continue;
        turnout::String tail{text->bytes.substr(1)};
        text->bytes.resize(1);
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(t) + 1, tail);
        break;
      }
      table.insert(turnout::pattern_text(tokens), "early");
      table.insert(pattern, "v" + std::to_string(table.id()));
    }
    while (table.id() > 0) {
      const std::set<std::string> links_before = links(table);
      std::vector<Listed> routes = listing(table);
      std::set<std::string> extra_before;
      for (const std::string& link : links_before) {
        if (links(build(routes)).count(link) == 0) extra_before.insert(link);
      }
      if (!extra_before.empty()) ++with_links;
      const std::size_t id = rng() % table.id();
      ASSERT_TRUE(table.remove(shape_of(table, id, routes[id].pattern)).has_value());
      routes.erase(routes.begin() + static_cast<std::ptrdiff_t>(id));
      const turnout::Turnout fresh = build(routes);
      ASSERT_EQ(joined_drawing(table, table.node(), ""), joined_drawing(fresh, fresh.node(), "")) << table.debug_text();
      const std::set<std::string> fresh_links = links(fresh);
      for (const std::string& link : links(table)) {
        if (fresh_links.count(link) == 0) {
          ASSERT_EQ(extra_before.count(link), 1u) << "a link the removal made at " << link << "\n"
                                                  << table.debug_text();
        }
      }
      ASSERT_EQ(table_invariant_failure(table), "");
    }
  }
  EXPECT_GT(with_links, 100u);
}

// A shape that no route has changes nothing.
TEST(Removal, OfAShapeNoRouteHasChangesNothing) {
  const std::vector<std::string> patterns = {"/users/:id", "/users/:id/posts", "/files/*", "/a\\:b", ""};
  const std::vector<std::string> absent = {"/users", "/users/",   "/users/:id/post", "/users/:id?", "/files/+",
                                           "/a:b",   "/a\\:b\\c", "/usersx",         "x",           "/files/*/x"};
  turnout::Turnout table;
  for (const std::string& pattern : patterns) table.insert(pattern, pattern);
  const std::string before = table.debug_text();
  for (const std::string& shape : absent) {
    EXPECT_FALSE(table.remove(shape).has_value()) << shape;
    EXPECT_EQ(table.debug_text(), before) << shape;
  }
  turnout::Turnout empty;
  EXPECT_FALSE(empty.remove("").has_value());
  EXPECT_FALSE(empty.remove("/x").has_value());
}

struct Case {
  const char* what;
  std::vector<std::string> patterns;
  std::string removed;
  std::vector<std::pair<std::string, std::string>> finds;  // path, id found ("" for none)
};

// What the removal gives back: routes it had cut off, and routes whose place
// the root decided.
TEST(Removal, GivesBackWhatTheRouteHadTaken) {
  const std::vector<Case> cases = {
      {"a catch-all the route continued matches again",
       {"/files/*", "/files/*/meta"},
       "/files/*/meta",
       {{"/files/a/b", "/files/*"}, {"/files/", "/files/*"}, {"/files/a/meta", "/files/*"}}},
      {"a parameter before the root took a text goes back below the empty root",
       {":id", "/x"},
       "/x",
       {{"5", ":id"}, {"/x5", ""}, {"/x", ""}}},
      {"the next text becomes the root's", {":id", "/x", "/y"}, "/x", {{"/y5", ":id"}, {"/y", "/y"}, {"/x5", ""}}},
      {"a parameter goes where the root's key was when it came",
       {"/abc", "/ab", ":id"},
       "/ab",
       {{"/abc5", ":id"}, {"/ab5", ""}, {"/abc", "/abc"}}},
      {"a first text of another byte takes the root",
       {"/users", "x", "/posts"},
       "/users",
       {{"x", "x"}, {"x/posts", "/posts"}, {"/posts", ""}, {"/usersx", ""}}},
      {"the empty pattern's route, which the root's first text took over, goes",
       {"", "/a", "/b"},
       "/a",
       {{"/b", "/b"}, {"/a", ""}, {"", ""}}},
      {"a node split by the route alone is joined again",
       {"/:a+ab", "/:a+ac"},
       "/:a+ac",
       {{"/ab", ""}, {"/xab", "/:a+ab"}}},
      {"a node split by another route's escape stays split",
       {"/:a+a\\b", "/:a+ac"},
       "/:a+ac",
       {{"/ab", "/:a+a\\b"}, {"/xab", "/:a+a\\b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    turnout::Turnout table;
    for (const std::string& pattern : c.patterns) table.insert(pattern, pattern);
    std::vector<Listed> routes = listing(table);
    const std::optional<std::size_t> number = table.route_of(c.removed);
    ASSERT_TRUE(number.has_value());
    routes.erase(routes.begin() + static_cast<std::ptrdiff_t>(*number));
    ASSERT_TRUE(table.remove(c.removed).has_value());
    EXPECT_EQ(table.debug_text(), build(routes).debug_text());
    for (const auto& [path, id] : c.finds) {
      const std::optional<turnout::RouteMatch> match = table.find(path);
      EXPECT_EQ(match ? std::string(match->value()) : std::string(), id) << path;
    }
  }
}

}  // namespace
