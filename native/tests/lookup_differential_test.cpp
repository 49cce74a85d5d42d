// The engine's lookup against the plain recursive one on many random tables
// and paths: same route, same captured values.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reference_lookup.h"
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

// A path shaped like a pattern, so that a good share of lookups match.
std::string path_like(const std::string& pattern, std::mt19937& rng) {
  std::string path;
  for (const turnout::PatternToken& token : turnout::parse_pattern(pattern)) {
    if (const auto* text = std::get_if<turnout::String>(&token)) {
      path += text->bytes;
    } else {
      std::string value = random_path(rng);
      path += value.substr(0, rng() % 4);
    }
  }
  return path;
}

struct Outcome {
  std::optional<std::size_t> route;
  std::vector<std::string> values;  // deepest parameter first
};

Outcome engine_lookup(const turnout::Turnout& table, const std::string& path, std::size_t memo_after_steps) {
  turnout::Captures captures;
  Outcome out{turnout::find(table.node(), path, captures, turnout::FindOptions{memo_after_steps}), {}};
  for (const turnout::Capture& c : captures) out.values.push_back(path.substr(c.start, c.end - c.start));
  return out;
}

Outcome reference_lookup(const turnout::Turnout& table, const std::string& path) {
  reference::Lookup lookup(path);
  Outcome out{lookup.run(table.node()), {}};
  for (const turnout::Capture& c : lookup.captures()) out.values.push_back(path.substr(c.start, c.end - c.start));
  if (!out.route) out.values.clear();
  return out;
}

// Remembering failures must not change any result: the search with memory
// from its first step, the one that never remembers, and the default that
// switches memory on after some steps all agree with the plain lookup.
TEST(LookupDifferential, AgreesWithThePlainRecursiveLookupWithAndWithoutMemory) {
  const std::size_t memo_settings[] = {0, 7, turnout::kMemoAfterSteps, static_cast<std::size_t>(-1)};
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
      std::string path = i % 2 == 0 ? random_path(rng) : path_like(patterns[rng() % patterns.size()], rng);
      Outcome expected = reference_lookup(table, path);
      ++lookups;
      if (expected.route) ++matched;
      for (std::size_t memo_after : memo_settings) {
        Outcome actual = engine_lookup(table, path, memo_after);
        ASSERT_EQ(actual.route, expected.route) << "path \"" << path << "\", memory after " << memo_after << " steps\n"
                                                << table.debug_text();
        ASSERT_EQ(actual.values, expected.values)
            << "path \"" << path << "\", memory after " << memo_after << " steps\n"
            << table.debug_text();
      }
    }
  }
  // The comparison means little unless a fair share of lookups match.
  EXPECT_GT(matched, lookups / 5);
}

}  // namespace

namespace {

// Chains of catch-alls and literals against long repetitive paths: the shape
// that makes the search long and the memory earn its keep.
TEST(LookupDifferential, MemoryKeepsResultsOnBacktrackingHeavyTables) {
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
      Outcome expected = reference_lookup(table, path);
      if (expected.route) ++matched;
      for (std::size_t memo_after : {std::size_t{0}, std::size_t{3}, std::size_t{50}}) {
        Outcome actual = engine_lookup(table, path, memo_after);
        ASSERT_EQ(actual.route, expected.route) << "path \"" << path << "\"\n" << table.debug_text();
        ASSERT_EQ(actual.values, expected.values) << "path \"" << path << "\"\n" << table.debug_text();
      }
    }
  }
  EXPECT_GT(matched, 100u);
}

}  // namespace
