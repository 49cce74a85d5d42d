// The analysis of a table against the lookup itself: on random small tables,
// every path up to a length over the table's own bytes and one other byte;
// and along the paths of the lookup harness, route for route.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lookup_harness.h"
#include "turnout/analysis.h"
#include "turnout/lib.h"
#include "turnout/pattern_text.h"

namespace {

// Every parameter kind, separators, shared prefixes; patterns that differ
// only in names replace routes.
const std::vector<std::string> kPieces = {"/",   "/",   "a",   "b", "-", ".",   "/a", ":p", ":q",
                                          ":p?", ":p+", ":p*", "*", "+", "/:p", "/*", "\\:"};

std::string random_pattern(std::mt19937& rng) {
  std::string pattern;
  for (int i = static_cast<int>(rng() % 4); i >= 0; --i) pattern += kPieces[rng() % kPieces.size()];
  return pattern;
}

turnout::Turnout random_table(std::mt19937& rng, std::vector<std::string>& patterns) {
  turnout::Turnout table;
  for (int i = static_cast<int>(rng() % 5) + 1; i > 0; --i) {
    patterns.push_back(random_pattern(rng));
    table.insert(patterns.back(), std::to_string(i));
  }
  return table;
}

// The table's literal bytes, "/" and one byte that no pattern holds.
std::string alphabet(const std::vector<std::string>& patterns) {
  std::set<char> bytes{'/', 'z'};
  for (const std::string& pattern : patterns) {
    for (const turnout::PatternToken& token : turnout::parse_pattern(pattern)) {
      if (const auto* text = std::get_if<turnout::String>(&token)) bytes.insert(text->bytes.begin(), text->bytes.end());
    }
  }
  return std::string(bytes.begin(), bytes.end());
}

// For each route that some path of at most `length` bytes over `bytes`
// reaches, the length of the shortest such path.
std::map<std::size_t, std::size_t> reached_by_brute_force(const turnout::Turnout& table, const std::string& bytes,
                                                          std::size_t length) {
  std::map<std::size_t, std::size_t> reached;
  std::vector<std::string> layer{""};
  for (std::size_t n = 0; n <= length; ++n) {
    std::vector<std::string> longer;
    for (const std::string& path : layer) {
      if (const auto match = table.find(path)) reached.emplace(match->id, n);
      if (n < length) {
        for (char b : bytes) longer.push_back(path + b);
      }
    }
    layer.swap(longer);
  }
  return reached;
}

TEST(Analysis, AgreesWithEveryShortPathOnRandomTables) {
  std::mt19937 rng(20261217);
  std::size_t unreachable = 0;
  std::size_t takers = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> patterns;
    const turnout::Turnout table = random_table(rng, patterns);
    const turnout::TableAnalysis analysis = turnout::analyse_table(table);
    ASSERT_TRUE(analysis.complete);
    const std::string bytes = alphabet(patterns);
    const std::size_t length = bytes.size() <= 5 ? 6 : 5;
    const std::map<std::size_t, std::size_t> reached = reached_by_brute_force(table, bytes, length);
    for (std::size_t r = 0; r < table.id(); ++r) {
      const turnout::RouteReach& reach = analysis.routes[r];
      if (reach.kind == turnout::RouteReach::kReachable) {
        // Its example reaches it, and no shorter path does: the walk is
        // breadth first.
        const auto match = table.find(reach.example);
        ASSERT_TRUE(match.has_value() && match->id == r) << "route " << r << ", example \"" << reach.example << "\"\n"
                                                         << table.debug_text();
        const auto shortest = reached.find(r);
        if (reach.example.size() <= length) {
          ASSERT_TRUE(shortest != reached.end() && shortest->second == reach.example.size())
              << "route " << r << ", example \"" << reach.example << "\"\n"
              << table.debug_text();
        } else {
          ASSERT_TRUE(shortest == reached.end()) << "route " << r << "\n" << table.debug_text();
        }
        continue;
      }
      ASSERT_EQ(reach.kind, turnout::RouteReach::kUnreachable);
      ++unreachable;
      ASSERT_EQ(reached.count(r), 0u) << "route " << r << " is called unreachable, but a path reaches it\n"
                                      << table.debug_text();
      // Each taker's example is a path of the route's own pattern, and the
      // lookup sends it to the taker.
      turnout::Turnout one;
      one.insert(turnout::pattern_text(table.tokens(r)), "");
      for (const turnout::Taker& taker : reach.takers) {
        ++takers;
        ASSERT_TRUE(one.find(taker.example).has_value()) << taker.example << "\n" << table.debug_text();
        const auto match = table.find(taker.example);
        ASSERT_EQ(match ? match->id : turnout::kNoRoute, taker.route) << taker.example << "\n" << table.debug_text();
      }
    }
  }
  // The check means little unless some routes are unreachable and go elsewhere.
  EXPECT_GT(unreachable, 40u);
  EXPECT_GT(takers, 40u);
}

// The route the analysis's states give a path is the lookup's, on the
// harness's random tables and on paths made to backtrack.
TEST(Analysis, ItsStatesGiveEveryPathTheLookupsRoute) {
  std::mt19937 rng(7);
  const std::string path_bytes = "ab/-.x:*";
  for (int round = 0; round < 1000; ++round) {
    std::vector<std::string> patterns;
    const turnout::Turnout table = random_table(rng, patterns);
    for (int i = 0; i < 20; ++i) {
      std::string path;
      if (i % 2 == 0) {
        for (int n = static_cast<int>(rng() % 12); n > 0; --n) path += path_bytes[rng() % path_bytes.size()];
      } else {
        path = harness::path_like(patterns[rng() % patterns.size()], rng, [&](std::mt19937& r) {
          std::string s;
          for (int n = static_cast<int>(r() % 6); n > 0; --n) s += path_bytes[r() % path_bytes.size()];
          return s;
        });
      }
      const auto match = table.find(path);
      ASSERT_EQ(turnout::analysed_route(table, path), match ? match->id : turnout::kNoRoute) << "\"" << path << "\"\n"
                                                                                             << table.debug_text();
    }
  }
}

// The findings the issue gives, one by one.
TEST(Analysis, DecidesTheKnownCases) {
  struct Case {
    std::vector<std::string> patterns;
    std::vector<bool> reachable;
  };
  const std::vector<Case> cases = {
      // A catch-all that another pattern continues.
      {{"/files/*", "/files/*/meta"}, {false, true}},
      // The literal takes the empty rest, :p+ every other.
      {{"/a/:p+", "/a/:q*", "/a/"}, {true, false, true}},
      // Replaced: one route.
      {{"/users/:id", "/users/:name"}, {true}},
      {{"/**"}, {false}},
      {{"/users/new", "/users/:id"}, {true, true}},
  };
  for (const Case& c : cases) {
    turnout::Turnout table;
    for (const std::string& pattern : c.patterns) table.insert(pattern, "v");
    const turnout::TableAnalysis analysis = turnout::analyse_table(table);
    ASSERT_EQ(analysis.routes.size(), c.reachable.size());
    for (std::size_t r = 0; r < c.reachable.size(); ++r) {
      EXPECT_EQ(analysis.routes[r].kind == turnout::RouteReach::kReachable, c.reachable[r]) << c.patterns[r] << "\n"
                                                                                            << table.debug_text();
    }
  }
  // "/files/*" alone takes "/files/a/b": with "/files/*/meta" that finds nothing.
  turnout::Turnout files;
  files.insert("/files/*", "all");
  files.insert("/files/*/meta", "meta");
  const turnout::RouteReach reach = turnout::analyse_table(files).routes[0];
  ASSERT_FALSE(reach.takers.empty());
  bool nothing = false;
  for (const turnout::Taker& taker : reach.takers) nothing = nothing || taker.route == turnout::kNoRoute;
  EXPECT_TRUE(nothing);
  // "/**" matches nothing even alone.
  turnout::Turnout never;
  never.insert("/**", "never");
  EXPECT_TRUE(turnout::analyse_table(never).routes[0].takers.empty());
}

}  // namespace

namespace {

// A table whose states remember which of the last k bytes were an "a": about
// 2^k of them, more than a small limit allows.
TEST(Analysis, LeavesRoutesUndecidedPastItsLimitsAndOnlyThose) {
  turnout::Turnout table;
  std::string pattern = "/*a";
  for (int i = 1; i <= 14; ++i) pattern += ":p" + std::to_string(i);
  table.insert("/b", "plain");
  table.insert(pattern, "many states");
  table.insert("/**", "never");
  const turnout::TableAnalysis full = turnout::analyse_table(table);
  EXPECT_TRUE(full.complete);
  EXPECT_GT(full.states, 30000u);
  EXPECT_EQ(full.routes[2].kind, turnout::RouteReach::kUnreachable);
  for (const turnout::AnalysisLimits limits :
       {turnout::AnalysisLimits{1000}, turnout::AnalysisLimits{1u << 20, 65536}}) {
    const turnout::TableAnalysis cut = turnout::analyse_table(table, limits);
    EXPECT_FALSE(cut.complete);
    // Found before the limit: still decided, and right.
    EXPECT_EQ(cut.routes[0].kind, turnout::RouteReach::kReachable);
    EXPECT_EQ(cut.routes[0].example, "/b");
    // Never called unreachable on a walk cut short.
    EXPECT_EQ(cut.routes[1].kind, turnout::RouteReach::kUndecided);
    EXPECT_EQ(cut.routes[2].kind, turnout::RouteReach::kUndecided);
  }
}

}  // namespace
