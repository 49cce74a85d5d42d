// The lookup's work bound, checked on tables and paths it was not tuned on:
// random tables of every parameter kind and separator, against paths built
// from each table's own bytes, repeated and alternated, up to 64 KiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lookup_harness.h"
#include "turnout/lib.h"

namespace {

const std::vector<std::string> kPieces = {"/",  "/",  "-",   ".",   "x",   "a", "ab", "/a", "/ab", "-x",
                                          ":p", ":p", ":p?", ":p+", ":p*", "*", "+",  "/*", "/:p", "/:p?"};

std::string random_pattern(std::mt19937& rng) {
  std::string pattern = "/";
  for (int i = static_cast<int>(rng() % 6) + 2; i > 0; --i) pattern += kPieces[rng() % kPieces.size()];
  return pattern;
}

// The bytes of a table's literal text, and a separator or two besides.
std::vector<char> bytes_of(const std::vector<std::string>& patterns) {
  std::set<char> bytes{'/', '-'};
  for (const std::string& pattern : patterns) {
    for (const turnout::PatternToken& token : turnout::parse_pattern(pattern)) {
      if (const auto* text = std::get_if<turnout::String>(&token)) bytes.insert(text->bytes.begin(), text->bytes.end());
    }
  }
  return std::vector<char>(bytes.begin(), bytes.end());
}

// A short unit of the table's bytes: what an attacker would repeat.
std::string random_unit(const std::vector<char>& bytes, std::mt19937& rng) {
  std::string unit;
  for (int i = static_cast<int>(rng() % 3) + 1; i > 0; --i) unit += bytes[rng() % bytes.size()];
  return unit;
}

// A prefix that leads into the table (a route's first literal text), then one
// unit repeated or two alternated up to `length` bytes, sometimes with a tail.
std::string adversarial_path(const std::vector<std::string>& patterns, const std::vector<char>& bytes,
                             std::size_t length, std::mt19937& rng) {
  std::string path;
  const auto tokens = turnout::parse_pattern(patterns[rng() % patterns.size()]);
  if (const auto* text = std::get_if<turnout::String>(&tokens.front())) path = text->bytes;
  const std::string first = random_unit(bytes, rng);
  const std::string second = rng() % 2 == 0 ? first : random_unit(bytes, rng);
  for (bool odd = false; path.size() < length; odd = !odd) path += odd ? second : first;
  path.resize(length);
  if (rng() % 3 == 0) path.back() = bytes[rng() % bytes.size()];
  return path;
}

TEST(LookupWorkBound, HoldsOnRandomTablesAgainstRepetitivePaths) {
  std::mt19937 rng(20261217);
  std::size_t used_memory = 0;
  double worst_ratio = 0;
  for (int round = 0; round < 300; ++round) {
    turnout::Turnout table;
    std::vector<std::string> patterns;
    for (int i = static_cast<int>(rng() % 4) + 1; i > 0; --i) {
      patterns.push_back(random_pattern(rng));
      table.insert(patterns.back(), "v");
    }
    const std::vector<char> bytes = bytes_of(patterns);
    for (std::size_t length : {16u, 256u, 1024u, 8192u, 65536u}) {
      const std::string path = adversarial_path(patterns, bytes, length, rng);
      const std::size_t bound = harness::work_bound(table, path.size());
      turnout::FindReport report;
      table.find(path, {}, &report);
      ASSERT_LE(report.work, bound) << "path of " << length << " bytes\n" << table.debug_text();
      worst_ratio = std::max(worst_ratio, static_cast<double>(report.work) / static_cast<double>(bound));
      // The search with memory from its first step, whatever the budget.
      turnout::FindReport remembering;
      harness::engine(table, path, 0, &remembering);
      ASSERT_LE(remembering.work, bound) << "path of " << length << " bytes\n" << table.debug_text();
      worst_ratio = std::max(worst_ratio, static_cast<double>(remembering.work) / static_cast<double>(bound));
      if (report.used_memory) ++used_memory;
    }
  }
  // Enough of these lookups must be long ones for the check to mean much.
  EXPECT_GT(used_memory, 50u);
  std::printf("worst work / bound: %.4f\n", worst_ratio);
}

// Tables whose lookups once grew with the square of the path: parameters
// separated by the very bytes that the path alternates.
TEST(LookupWorkBound, HoldsOnKnownQuadraticShapes) {
  struct Case {
    std::string pattern;
    std::string head;
    std::string unit;
  };
  const std::vector<Case> cases = {
      {"/:a-:b-c", "/", "a-"},
      {"/download/:name-:version.tar.gz", "/download/", "a-."},
      {"/:a+/:b+/c", "/", "a/"},
      {"/*/*/*/x", "/", "a/"},
      {"/n/:a-:b-:c-:d-:e.z", "/n/", "a-"},
      {"/:a?:b?:c?:d?-x", "/", "a"},
      {"/:a*.:b*.:c*.z", "/", "a."},
  };
  for (const Case& c : cases) {
    turnout::Turnout table;
    table.insert(c.pattern, "v");
    for (std::size_t length : {1024u, 65536u}) {
      std::string path = c.head;
      while (path.size() < length) path += c.unit;
      turnout::FindReport report;
      table.find(path, {}, &report);
      EXPECT_LE(report.work, harness::work_bound(table, path.size())) << c.pattern << ", " << length << " bytes";
    }
  }
}

}  // namespace
