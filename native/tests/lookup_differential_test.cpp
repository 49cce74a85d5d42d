// Every engine of the lookup against the plain recursive one on many random
// tables and paths: same route, same captured values, within the bounds of
// work and memory.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lookup_harness.h"
#include "tree_invariants.h"
#include "turnout/lib.h"

namespace {

// Pieces that exercise every kind, mid-segment parameters, escapes and the
// bytes that order literal children.
const std::vector<std::string> kPatternPieces = {"/",   "/",   "/",    "a",   "b",    "ab",   "-",   ".", "x",
                                                 "/a",  "/b",  ":p",   ":q",  ":p?",  ":p+",  ":p*", "*", "+",
                                                 "\\:", "\\*", "\\\\", "/:p", "/:p?", "/:p*", "/*",  "/+"};
const std::string kPathBytes = "ab/-.x:*";

std::string random_pattern(std::mt19937& rng) {
  std::uniform_int_distribution<int> count(0, 6);
  std::uniform_int_distribution<std::size_t> piece(0, kPatternPieces.size() - 1);
  std::string pattern;
  for (int i = count(rng); i > 0; --i) pattern += kPatternPieces[piece(rng)];
  return pattern;
}

std::string random_path(std::mt19937& rng) {
  std::uniform_int_distribution<int> length(0, 10);
  std::uniform_int_distribution<std::size_t> byte(0, kPathBytes.size() - 1);
  std::string path;
  for (int i = length(rng); i > 0; --i) path += kPathBytes[byte(rng)];
  return path;
}

// Every engine, and the automatic choice at every budget, against the plain
// recursive lookup; none beyond its bounds of work and memory.
::testing::AssertionResult agrees_with(const turnout::Turnout& table, const std::string& path,
                                       const harness::Outcome& expected, bool plain = true) {
  for (const harness::Way& way : harness::ways(table, path.size(), plain)) {
    turnout::FindReport report;
    const harness::Outcome got = harness::engine(table, path, way, &report);
    if (!harness::agrees(got, expected, way)) {
      return ::testing::AssertionFailure() << "path \"" << path << "\", " << harness::engine_name(way.engine)
                                           << " after " << way.plain_budget << " units\n"
                                           << table.debug_text();
    }
    if (report.work > harness::work_bound(table, path.size())) {
      return ::testing::AssertionFailure() << "path \"" << path << "\" took " << report.work << " units\n"
                                           << table.debug_text();
    }
    if (report.memory > harness::memory_bound(table, path.size())) {
      return ::testing::AssertionFailure() << "path \"" << path << "\" held " << report.memory << " bytes\n"
                                           << table.debug_text();
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult agrees_with_reference(const turnout::Turnout& table, const std::string& path) {
  return agrees_with(table, path, harness::reference(table, path));
}

TEST(LookupDifferential, EveryEngineAgreesWithThePlainRecursiveLookup) {
  std::mt19937 rng(20261216);
  std::size_t matched = 0;
  std::size_t lookups = 0;
  for (int round = 0; round < 5000; ++round) {
    turnout::Turnout table;
    std::vector<std::string> patterns;
    for (int i = static_cast<int>(rng() % 6) + 1; i > 0; --i) {
      patterns.push_back(random_pattern(rng));
      table.insert(patterns.back(), "v");
    }
    ASSERT_EQ(table_invariant_failure(table), "");
    for (int i = 0; i < 20; ++i) {
      std::string path =
          i % 2 == 0 ? random_path(rng) : harness::path_like(patterns[rng() % patterns.size()], rng, random_path);
      ++lookups;
      if (harness::reference(table, path).route) ++matched;
      ASSERT_TRUE(agrees_with_reference(table, path));
    }
  }
  // The comparison means little unless a fair share of lookups match.
  EXPECT_GT(matched, lookups / 5);
}

// Chains of catch-alls and literals against long repetitive paths: the shape
// that makes the search long and the other engines take over.
TEST(LookupDifferential, EnginesAgreeOnBacktrackingHeavyTables) {
  const std::vector<std::string> pieces = {"x", "-", "/", ":a+", ":b*", ":c", ":d?", "*", "+", "x-", "/x"};
  std::mt19937 rng(7);
  std::size_t matched = 0;
  for (int round = 0; round < 1500; ++round) {
    turnout::Turnout table;
    for (int p = static_cast<int>(rng() % 3) + 1; p > 0; --p) {
      std::string pattern = "/";
      for (int i = static_cast<int>(rng() % 7) + 1; i > 0; --i) pattern += pieces[rng() % pieces.size()];
      table.insert(pattern, "v");
    }
    for (int i = 0; i < 6; ++i) {
      std::string path = "/";
      for (int n = static_cast<int>(rng() % 40); n > 0; --n) path += "xx-/"[rng() % 4];
      if (harness::reference(table, path).route) ++matched;
      ASSERT_TRUE(agrees_with_reference(table, path));
    }
  }
  EXPECT_GT(matched, 100u);
}

// Long paths against the reference that remembers its failures, which stays
// fast there and answers as the plain one does on short paths. The plain
// search alone may take exponential time on such paths, so it runs only
// within the automatic choice's budgets there.
TEST(LookupDifferential, AgreesOnLongPathsWithAReferenceThatRemembersFailures) {
  std::mt19937 rng(20261218);
  const std::string bytes = "ab/-.x";
  std::size_t matched = 0;
  for (int round = 0; round < 2000; ++round) {
    turnout::Turnout table;
    std::vector<std::string> patterns;
    for (int i = static_cast<int>(rng() % 6) + 1; i > 0; --i) {
      patterns.push_back("/" + random_pattern(rng) + random_pattern(rng));
      table.insert(patterns.back(), "v");
    }
    for (int i = 0; i < 6; ++i) {
      const std::size_t length = rng() % 400;
      std::string path;
      if (i % 2 == 0) {
        // One or two short units of the path bytes, alternated.
        std::string units[2];
        for (std::string& unit : units) {
          for (int k = static_cast<int>(rng() % 3) + 1; k > 0; --k) unit += bytes[rng() % bytes.size()];
        }
        for (bool odd = false; path.size() < length; odd = !odd) path += units[odd && rng() % 2 == 0 ? 1 : 0];
      } else {
        // A pattern's literal text with long values between, one byte changed.
        for (const turnout::PatternToken& token : turnout::parse_pattern(patterns[rng() % patterns.size()])) {
          if (const auto* text = std::get_if<turnout::String>(&token)) {
            path += text->bytes;
          } else {
            for (std::size_t k = rng() % (length / 4 + 2); k > 0; --k) path += bytes[rng() % bytes.size()];
          }
        }
        if (!path.empty() && rng() % 3 == 0) path[rng() % path.size()] = bytes[rng() % bytes.size()];
      }
      const harness::Outcome expected = harness::reference(table, path, true);
      if (path.size() <= 10) {
        ASSERT_EQ(expected, harness::reference(table, path)) << path;
      }
      if (expected.route) ++matched;
      ASSERT_TRUE(agrees_with(table, path, expected, path.size() <= 10));
    }
  }
  EXPECT_GT(matched, 1000u);
}

}  // namespace
