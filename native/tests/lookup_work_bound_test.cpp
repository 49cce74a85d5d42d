// The lookup's work bound, checked on tables and paths it was not tuned on:
// random tables of every parameter kind and separator, against paths built
// from each table's own bytes, repeated and alternated, up to 64 KiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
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
  std::size_t searched = 0;
  double worst_work = 0;
  double worst_memory = 0;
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
      const std::size_t work = harness::work_bound(table, path.size());
      const std::size_t memory = harness::memory_bound(table, path.size());
      turnout::FindReport report;
      table.find(path, {}, &report);
      if (report.engine != turnout::Engine::kBacktrack) ++searched;
      // Every engine alone too, whatever the automatic choice would take.
      std::vector<turnout::FindReport> reports{report};
      for (const harness::Way& way : harness::ways(table, path.size(), false)) {
        harness::engine(table, path, way, &reports.emplace_back());
      }
      for (const turnout::FindReport& r : reports) {
        ASSERT_LE(r.work, work) << "path of " << length << " bytes\n" << table.debug_text();
        ASSERT_LE(r.memory, memory) << "path of " << length << " bytes\n" << table.debug_text();
        worst_work = std::max(worst_work, static_cast<double>(r.work) / static_cast<double>(work));
        worst_memory = std::max(worst_memory, static_cast<double>(r.memory) / static_cast<double>(memory));
      }
    }
  }
  // Enough of these lookups must be long ones for the check to mean much.
  EXPECT_GT(searched, 50u);
  std::printf("worst work / bound: %.4f, worst memory / bound: %.4f\n", worst_work, worst_memory);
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

// Tables built to make a lookup's memory grow with the table times the path,
// and with the path alone: many literal children after a repeat, and chains
// of parameters. Paths that match nothing and paths that match at their very
// end, whose values only the engines that remember or simulate give.
struct Shape {
  std::string name;
  std::vector<std::string> patterns;
  std::string head;
  std::string unit;
  std::string matching_tail;  // appended, it makes the path match
};

std::vector<Shape> memory_shapes() {
  std::vector<Shape> shapes;
  Shape many{"64 literal children after a repeat", {}, "/q", "/z" + std::string(15, 'a'), "\\.x"};
  const std::string firsts = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._";
  for (char c : firsts) many.patterns.push_back(std::string("/:a+/z:b\\") + c + "x");
  many.matching_tail = "/z.x";
  shapes.push_back(many);
  for (int k : {8, 50, 200}) {
    std::string pattern = "/";
    for (int i = 1; i <= k; ++i) pattern += ":p" + std::to_string(i) + "*" + (i < k ? "-" : "-z");
    shapes.push_back(Shape{"chain of " + std::to_string(k), {pattern}, "/", "a-", std::string(k, '-') + "z"});
  }
  Shape mixed{"six routes of eight mixed parameters", {}, "/m/", "a-.", "y"};
  const std::vector<std::string> kinds = {":p", ":p?", ":p+", ":p*", "*", "+"};
  for (int r = 0; r < 6; ++r) {
    std::string pattern = "/m/";
    for (int i = 0; i < 8; ++i) pattern += kinds[(r + i) % kinds.size()] + std::string(i % 2 == 0 ? "-" : ".");
    mixed.patterns.push_back(pattern + "y");
  }
  shapes.push_back(mixed);
  return shapes;
}

TEST(LookupMemoryBound, HoldsOnTablesBuiltToInflateIt) {
  for (const Shape& shape : memory_shapes()) {
    turnout::Turnout table;
    for (const std::string& pattern : shape.patterns) table.insert(pattern, "v");
    for (std::size_t length : {8192u, 262144u}) {
      std::string path = shape.head;
      while (path.size() < length) path += shape.unit;
      for (const std::string& tail : {std::string(), shape.matching_tail}) {
        const std::string full = path + tail;
        turnout::FindReport report;
        const auto match = table.find(full, {}, &report);
        EXPECT_LE(report.work, harness::work_bound(table, full.size())) << shape.name << ", " << full.size();
        EXPECT_LE(report.memory, harness::memory_bound(table, full.size())) << shape.name << ", " << full.size();
        EXPECT_EQ(match.has_value(), !tail.empty()) << shape.name << ", " << full.size();
        if (length > 8192) continue;
        // The engines that give values agree with each other on them.
        std::optional<harness::Outcome> first;
        for (turnout::Engine engine : {turnout::Engine::kRemember, turnout::Engine::kSimulate}) {
          turnout::FindReport alone;
          const harness::Outcome got = harness::engine(table, full, harness::Way{engine, 0}, &alone);
          EXPECT_LE(alone.memory, harness::memory_bound(table, full.size())) << shape.name;
          if (!first) first = got;
          EXPECT_EQ(got, *first) << shape.name << ", " << harness::engine_name(engine);
        }
      }
    }
  }
}
