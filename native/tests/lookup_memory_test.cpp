// The search's memory against plain models: its runs against a std::set of
// offsets, and its candidate scan against a byte-by-byte walk.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "turnout/lookup_memory.h"
#include "turnout/node.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;

TEST(OffsetRuns, AgreeWithASetOfOffsets) {
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    turnout::OffsetRuns runs;
    std::set<std::size_t> model;
    const std::size_t universe = rng() % 60 + 1;
    for (int op = 0; op < 40; ++op) {
      const std::size_t begin = rng() % universe;
      const std::size_t end = begin + rng() % 6;
      runs.add(begin, end);
      for (std::size_t p = begin; p < end; ++p) model.insert(p);
      for (std::size_t p = 0; p <= universe + 6; ++p) {
        ASSERT_EQ(runs.contains(p), model.count(p) == 1) << "offset " << p;
        std::size_t open = p;
        while (model.count(open) == 1) ++open;
        std::size_t next_held = open;
        while (next_held <= universe + 6 && model.count(next_held) == 0) ++next_held;
        const turnout::OffsetRuns::Stretch stretch = runs.open_from(p);
        ASSERT_EQ(stretch.begin, open) << "offset " << p;
        ASSERT_EQ(stretch.end, next_held > universe + 6 ? npos : next_held) << "offset " << p;
      }
    }
    // Runs never touch: adjacent runs are merged into one.
    std::size_t gaps = 0;
    for (auto it = model.begin(); it != model.end(); ++it) {
      if (std::next(it) != model.end() && *std::next(it) != *it + 1) ++gaps;
    }
    ASSERT_EQ(runs.run_count(), model.empty() ? 0 : gaps + 1);
  }
}

// next_candidate finds the first offset that holds the node's first byte and
// is neither settled nor known to fail, whatever was settled before; a
// settled offset counts as a failure only where the first byte is present.
TEST(SearchMemory, CandidatesSkipSettledAndFailedOffsetsOnly) {
  std::mt19937 rng(12);
  const turnout::Node dash = turnout::Node::make_literal("-x");
  for (int round = 0; round < 500; ++round) {
    std::string path;
    for (int i = static_cast<int>(rng() % 150) + 1; i > 0; --i) path += "a-/"[rng() % 3];
    turnout::SearchMemory memory(path);
    std::set<std::size_t> settled;
    std::set<std::size_t> failed;
    for (int op = 0; op < 20; ++op) {
      const std::size_t begin = rng() % path.size();
      if (rng() % 2 == 0) {
        const std::size_t end = std::min(path.size(), begin + rng() % 8);
        memory.settle(dash, begin, end);
        for (std::size_t p = begin; p < end; ++p) settled.insert(p);
      } else {
        memory.record_failure(dash, begin);
        failed.insert(begin);
      }
      const std::size_t from = rng() % path.size();
      const std::size_t last = from + rng() % (path.size() - from);
      std::size_t expected = npos;
      for (std::size_t p = from; p <= last; ++p) {
        if (path[p] == '-' && settled.count(p) == 0 && failed.count(p) == 0) {
          expected = p;
          break;
        }
      }
      std::size_t work = 0;
      ASSERT_EQ(memory.next_candidate(dash, from, last, work), expected);
      ASSERT_LE(work, 2 * (last - from + 1) + 1);
      for (std::size_t p = 0; p <= path.size(); ++p) {
        const bool known = failed.count(p) == 1 || (p < path.size() && path[p] == '-' && settled.count(p) == 1);
        ASSERT_EQ(memory.known_to_fail(dash, p), known) << "offset " << p;
      }
    }
  }
}

// A "/" node entered where the path has no "/" still tries the segment
// parameters below it: a failure there must not be confused with a scan that
// found no "/", nor the other way round.
TEST(SearchMemory, TheSlashNodeKeepsMissingSlashFailuresApart) {
  const std::string path = "a/b";
  const turnout::Node slash = turnout::Node::make_literal("/");
  turnout::SearchMemory memory(path);
  memory.settle(slash, 0, 3);
  EXPECT_FALSE(memory.known_to_fail(slash, 0));
  EXPECT_TRUE(memory.known_to_fail(slash, 1));
  EXPECT_FALSE(memory.known_to_fail(slash, 3));
  memory.record_failure(slash, 3);
  memory.record_failure(slash, 2);
  EXPECT_TRUE(memory.known_to_fail(slash, 3));
  EXPECT_TRUE(memory.known_to_fail(slash, 2));
  EXPECT_FALSE(memory.known_to_fail(slash, 0));
}

}  // namespace
