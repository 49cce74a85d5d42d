// The table's own lookup (static index, first-path walk, then the search)
// against the plain recursive lookup on random tables: same route, same
// captured values, same names.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "lookup_harness.h"
#include "reference_lookup.h"
#include "tree_invariants.h"
#include "turnout/lib.h"
#include "turnout/utf8.h"

namespace {

// Literal pieces make static routes; the rest add every parameter kind, and
// the bytes that order children and end segments.
const std::vector<std::string> kTextPieces = {"/", "/",  "a",  "b",   "ab",  "-",   ".",
                                              "x", "/a", "/b", "/ab", "\\:", "\xC3"};
const std::vector<std::string> kParamPieces = {":p", ":q", ":p?", ":p+", ":p*", "*", "+", "/:p", "/:p?", "/:p*", "/*"};
const std::string kPathBytes = "ab/-.x:\xC3";

std::string random_pattern(std::mt19937& rng, bool only_text) {
  std::string pattern;
  for (int i = static_cast<int>(rng() % 6); i > 0; --i) {
    if (!only_text && rng() % 3 == 0) {
      pattern += kParamPieces[rng() % kParamPieces.size()];
    } else {
      pattern += kTextPieces[rng() % kTextPieces.size()];
    }
  }
  return pattern;
}

std::string random_path(std::mt19937& rng) {
  std::string path;
  for (int i = static_cast<int>(rng() % 11); i > 0; --i) path += kPathBytes[rng() % kPathBytes.size()];
  return path;
}

// Every path that the tree spells over literal nodes from the root: the paths
// of static routes, whatever pattern put them there.
void literal_paths(const turnout::Node& node, const std::string& prefix, std::vector<std::string>& out) {
  const std::string here = prefix + std::string(node.key());
  out.push_back(here);
  for (const turnout::Node& child : node.literals) literal_paths(child, here, out);
}

struct Outcome {
  std::optional<std::size_t> route;
  std::vector<std::optional<std::string>> values;  // pattern order; nothing where not valid UTF-8
  std::vector<std::string> names;                  // those of params()
};

Outcome table_lookup(const turnout::Turnout& table, const std::string& path) {
  Outcome out;
  std::optional<turnout::RouteMatch> match = table.find(path);
  if (!match) return out;
  out.route = match->id;
  for (const auto& value : match->captured) {
    out.values.push_back(value ? std::optional<std::string>(std::string(*value)) : std::nullopt);
  }
  for (const turnout::Param& param : match->params()) out.names.push_back(std::string(param.name));
  return out;
}

Outcome reference_lookup(const turnout::Turnout& table, const std::string& path) {
  Outcome out;
  reference::Lookup lookup(path);
  out.route = lookup.run(table.node());
  if (!out.route) return out;
  const auto& captures = lookup.captures();
  for (auto c = captures.rbegin(); c != captures.rend(); ++c) {
    std::string text = path.substr(c->start, c->end - c->start);
    out.values.push_back(turnout::is_valid_utf8(text) ? std::optional<std::string>(text) : std::nullopt);
  }
  // The names of the pattern that last set the route, paired in order with
  // the values; a pair with a name or value that is not UTF-8 is left out.
  std::size_t k = 0;
  for (const turnout::PatternToken& token : table.tokens(*out.route)) {
    if (const auto* parameter = std::get_if<turnout::Parameter>(&token)) {
      const std::string_view name = turnout::param_name_text(parameter->name);
      if (k < out.values.size() && out.values[k] && turnout::is_valid_utf8(name))
        out.names.push_back(std::string(name));
      ++k;
    }
  }
  return out;
}

::testing::AssertionResult agree(const turnout::Turnout& table, const std::string& path) {
  Outcome expected = reference_lookup(table, path);
  Outcome actual = table_lookup(table, path);
  if (actual.route != expected.route || actual.values != expected.values || actual.names != expected.names) {
    auto route_text = [](const std::optional<std::size_t>& r) { return r ? std::to_string(*r) : std::string("none"); };
    auto values_text = [](const Outcome& o) {
      std::string text;
      for (const auto& v : o.values) text += (v ? "\"" + *v + "\"" : std::string("(not UTF-8)")) + " ";
      for (const auto& n : o.names) text += n + " ";
      return text;
    };
    return ::testing::AssertionFailure() << "path \"" << path << "\": route " << route_text(actual.route) << " "
                                         << values_text(actual) << ", the plain lookup " << route_text(expected.route)
                                         << " " << values_text(expected) << "\n"
                                         << table.debug_text();
  }
  return ::testing::AssertionSuccess();
}

TEST(TableDifferential, AgreesWithThePlainLookupOnRandomTables) {
  std::mt19937 rng(20261216);
  std::size_t matched = 0;
  std::size_t lookups = 0;
  // Mostly static routes, some with parameters, now and then the empty
  // pattern, which the root holds whatever key it later takes.
  const auto mostly_static = [](std::mt19937& r) {
    const unsigned pick = r() % 10;
    return pick == 0 ? std::string() : random_pattern(r, pick < 6);
  };
  for (int round = 0; round < 4000; ++round) {
    turnout::Turnout table;
    const std::vector<std::string> patterns = harness::fill_random_table(table, rng, 8, mostly_static);
    ASSERT_EQ(table_invariant_failure(table), "");
    std::vector<std::string> paths;
    literal_paths(table.node(), "", paths);
    for (int i = 0; i < 12; ++i) {
      paths.push_back(i % 2 == 0 ? random_path(rng)
                                 : harness::path_like(patterns[rng() % patterns.size()], rng, random_path));
    }
    // Near misses of static paths: same length or same last byte.
    for (std::size_t i = 0, n = paths.size(); i < n; ++i) {
      if (paths[i].empty()) continue;
      std::string changed = paths[i];
      changed[rng() % changed.size()] ^= 1;
      paths.push_back(changed);
      paths.push_back(paths[i].substr(1));
      paths.push_back(paths[i] + "/");
    }
    for (const std::string& path : paths) {
      ASSERT_TRUE(agree(table, path));
      ++lookups;
      if (table.find(path)) ++matched;
    }
  }
  // The comparison means little unless a fair share of lookups match.
  EXPECT_GT(matched, lookups / 10);
}

// Segments of parameters and literals against paths of the same bytes: tables
// on which the first path often fails and the search has to backtrack.
TEST(TableDifferential, AgreesWhereTheSearchBacktracks) {
  const std::vector<std::string> pieces = {"x",   "-", "/",  ":a", ":b",  ":c+", ":d*",
                                           ":e?", "*", "x-", "/x", "/:f", "-x"};
  const auto segments = [&](std::mt19937& r) {
    std::string pattern = "/";
    for (int i = static_cast<int>(r() % 6) + 1; i > 0; --i) pattern += pieces[r() % pieces.size()];
    return pattern;
  };
  std::mt19937 rng(11);
  std::size_t matched = 0;
  for (int round = 0; round < 3000; ++round) {
    turnout::Turnout table;
    harness::fill_random_table(table, rng, 5, segments);
    for (int i = 0; i < 10; ++i) {
      std::string path = "/";
      for (int n = static_cast<int>(rng() % 16); n > 0; --n) path += "xx-/"[rng() % 4];
      ASSERT_TRUE(agree(table, path));
      if (table.find(path)) ++matched;
    }
  }
  EXPECT_GT(matched, 1000u);
}

// The tree decides where a literal route's path is: each table here puts a
// route somewhere its pattern alone does not say.
TEST(TableDifferential, StaticRoutesFollowTheTreeAtTheRoot) {
  struct Case {
    std::vector<std::string> patterns;
    std::vector<std::string> paths;
  };
  const std::vector<Case> cases = {
      // The empty pattern's route stays with the root, which then takes "/abc".
      {{"", "/abc"}, {"", "/abc", "/ab"}},
      {{"", "/abc", "/abd"}, {"", "/abc", "/ab", "/abd"}},
      {{"", ":p", "/abc"}, {"", "/abc", "x"}},
      // A first text sharing no byte with the root's key goes below it.
      {{"/abc", "xyz"}, {"xyz", "/abcxyz", "/abc"}},
      {{"/abc", "xyz", "/ab"}, {"xyz", "/abcxyz", "/ab", "/abxyz"}},
      // The root's key split below its route; the route keeps its path.
      {{"/abc", "/abd", ""}, {"", "/ab", "/abc", "/abd"}},
      {{"/abc", ""}, {"", "/abc"}},
      // A parameter first, then text: the root was fresh until then.
      {{":p", "", "/x"}, {"", "/x", "a"}},
      // The same pattern again, and a parameter where a literal route is.
      {{"/a/b", "/a/:p", "/a/b"}, {"/a/b", "/a/c", "/a/"}},
  };
  for (const Case& c : cases) {
    turnout::Turnout table;
    for (const std::string& pattern : c.patterns) table.insert(pattern, "v");
    for (const std::string& path : c.paths) EXPECT_TRUE(agree(table, path));
  }
}

}  // namespace
