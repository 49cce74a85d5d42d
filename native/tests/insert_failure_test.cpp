// An insertion that fails, wherever it fails, leaves the table as it was. The
// allocator of this test binary can be told to fail from the k-th allocation
// on; each insertion below is tried failing at every one of its allocations.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tree_invariants.h"
#include "turnout/lib.h"

namespace {

// One thread only. While armed, allocation number `fail_from` and every
// later one throw std::bad_alloc.
struct AllocationFaults {
  bool armed = false;
  std::size_t count = 0;
  std::size_t fail_from = 0;
};

AllocationFaults faults;

// Out of line, so that the compiler does not pair a malloc it sees inlined
// into a new expression with a free inlined into a delete.
[[gnu::noinline]] void* allocate(std::size_t size) {
  if (faults.armed && ++faults.count >= faults.fail_from) throw std::bad_alloc();
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

[[gnu::noinline]] void release(void* block) noexcept { std::free(block); }

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }

namespace {

constexpr std::size_t kNever = static_cast<std::size_t>(-1);

// Inserts with the allocator failing from allocation `fail_from` on; returns
// the number of allocations the insertion asked for (the failed one included)
// and whether it threw.
struct Attempt {
  std::size_t allocations;
  bool failed;
};

Attempt insert_failing_from(turnout::Turnout& table, const std::string& pattern, std::size_t fail_from) {
  faults = AllocationFaults{true, 0, fail_from};
  bool failed = false;
  try {
    table.insert(pattern, "new");
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  const std::size_t allocations = faults.count;
  faults = AllocationFaults{};
  return Attempt{allocations, failed};
}

turnout::Turnout make_table(const std::vector<std::string>& patterns) {
  turnout::Turnout table;
  for (std::size_t i = 0; i < patterns.size(); ++i) table.insert(patterns[i], "r" + std::to_string(i));
  return table;
}

struct Case {
  const char* what;
  std::vector<std::string> table;
  std::string pattern;
};

TEST(InsertFailure, LeavesTheTableAsItWasAtEveryAllocation) {
  const std::vector<Case> cases = {
      {"into an empty table", {}, "/users/:id"},
      {"splitting a key and adding a branch", {"/users/:id", "/files/*"}, "/usage/:n/x"},
      {"splitting a key where the text ends", {"/users/:id"}, "/us"},
      {"splitting the root's key", {"/users"}, "/a/:b"},
      {"a split on each of several tokens", {"/ab:x/cd"}, "/a\\:b/c\\:d/:e"},
      {"a new parameter kind beside others", {"/users/:id", "/users/:id+"}, "/users/:id?/x"},
      {"a parameter kind below those there", {"/users/:id+", "/users/:id?"}, "/users/:id/x"},
      {"a parameter below a node just split", {"/users"}, "/us:x/y"},
      // Keys past eight bytes keep their bytes apart from the node.
      {"splitting a long key into long parts", {"/a-long-literal-key/:x"}, "/a-long-literal-other/:y"},
      {"replacing an existing route", {"/users/:id", "/files/*"}, "/users/:other"},
      // Eight routes fill the route list's first block: the new one needs more.
      {"the empty pattern, new", {"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h"}, ""},
      {"the root taking its first text", {":lead/x"}, "/a/:b/c"},
      {"a long chain of new nodes", {"/a"}, "/b/:c/d/:e*/f/:g+/h/:i?.j"},
      // New names beside known ones, a new one twice: each joins the name
      // index, and a failure takes every one of them out again.
      {"new names among known ones", {"/u/:id/:x"}, "/v/:id/:new/:x/:other/:new/*"},
      // Past eight literal children a node finds them through an index.
      {"a ninth literal child", {"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h"}, "/i/:x"},
      {"a tenth literal child", {"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h", "/i"}, "/j/:x"},
      {"splitting a node of nine literal children",
       {"/xa", "/xb", "/xc", "/xd", "/xe", "/xf", "/xg", "/xh", "/xi"},
       "/y/:z"},
      // Sixteen children fill their block: the seventeenth moves them and
      // their index into a larger one.
      {"a seventeenth literal child",
       {"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h", "/i", "/j", "/k", "/l", "/m", "/n", "/o", "/p"},
       "/q/:x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The allocations a successful insertion makes; failing at each of them,
    // and at none, covers every way this insertion can end.
    std::size_t total = 0;
    std::string after;
    {
      turnout::Turnout table = make_table(c.table);
      const Attempt attempt = insert_failing_from(table, c.pattern, kNever);
      ASSERT_FALSE(attempt.failed);
      total = attempt.allocations;
      after = table.debug_text();
    }
    ASSERT_GT(total, 0u);
    for (std::size_t k = 1; k <= total; ++k) {
      SCOPED_TRACE("failing from allocation " + std::to_string(k));
      turnout::Turnout table = make_table(c.table);
      const std::string before = table.debug_text();
      const std::size_t nodes = table.node_count();
      const turnout::Turnout::NamePlaces places = table.name_places();
      const std::size_t names = table.name_span_count();
      const Attempt attempt = insert_failing_from(table, c.pattern, k);
      if (!attempt.failed) {
        // Only the index of literal routes gives up on an allocation, and it
        // is a shortcut: the insertion stands, and lookups still find it.
        EXPECT_EQ(table.debug_text(), after);
        turnout::Turnout fresh = make_table(c.table);
        fresh.insert(c.pattern, "new");
        const auto found = table.find(c.pattern);
        const auto expected = fresh.find(c.pattern);
        ASSERT_EQ(found.has_value(), expected.has_value());
        if (found) {
          EXPECT_EQ(found->id, expected->id);
        }
        continue;
      }
      EXPECT_EQ(table.debug_text(), before);
      EXPECT_EQ(table.node_count(), nodes);
      EXPECT_EQ(table.name_places(), places);
      EXPECT_EQ(table.name_span_count(), names);
      EXPECT_EQ(table_invariant_failure(table), "");
      // Nothing of the failed attempt shows in a later one.
      table.insert(c.pattern, "new");
      EXPECT_EQ(table.debug_text(), after);
    }
  }
}

// A name that a failed insertion brought to the table is gone with it, even
// where a later name takes its place in the pool.
TEST(InsertFailure, LeavesNoNameBehind) {
  std::size_t total = insert_failing_from(*std::make_unique<turnout::Turnout>(), "/x/:a/:shared", kNever).allocations;
  for (std::size_t k = 1; k <= total; ++k) {
    SCOPED_TRACE("failing from allocation " + std::to_string(k));
    turnout::Turnout table = make_table({"/w/:shared"});
    if (!insert_failing_from(table, "/x/:a/:shared", k).failed) continue;
    table.insert("/y/:b", "b");
    table.insert("/z/:a/:shared", "a");
    const struct {
      const char* path;
      std::vector<std::string> names;
    } lookups[] = {{"/w/1", {"shared"}}, {"/y/1", {"b"}}, {"/z/1/2", {"a", "shared"}}};
    for (const auto& lookup : lookups) {
      const auto match = table.find(lookup.path);
      ASSERT_TRUE(match.has_value()) << lookup.path;
      std::vector<std::string> names;
      for (const turnout::Param& pair : match->params()) names.emplace_back(pair.name);
      EXPECT_EQ(names, lookup.names) << lookup.path;
    }
  }
}

}  // namespace

namespace {

// The host's interrupt can stop a long insertion while the pattern is parsed
// or while its tokens are walked into the tree; either way the table is left
// as it was.
TEST(InsertInterrupt, LeavesTheTableAsItWasWhereverItStops) {
  struct Stop {};
  std::string pattern;
  // 1.2 million tokens, with as many names new to the table.
  for (int i = 0; i < 600000; ++i) pattern += "/:x" + std::to_string(i);
  for (int stop_at : {1, 2}) {
    SCOPED_TRACE("stopping at check " + std::to_string(stop_at));
    turnout::Turnout table = make_table({"/users/:id", "/files/*"});
    const std::string before = table.debug_text();
    const turnout::Turnout::NamePlaces places = table.name_places();
    int checks = 0;
    auto count = [](void* context) {
      auto* state = static_cast<std::pair<int*, int>*>(context);
      if (++*state->first == state->second) throw Stop{};
    };
    std::pair<int*, int> state{&checks, stop_at};
    EXPECT_THROW(table.insert(pattern, "long", turnout::InterruptCheck{count, &state}), Stop);
    EXPECT_EQ(checks, stop_at);
    EXPECT_EQ(table.debug_text(), before);
    EXPECT_EQ(table.name_places(), places);
    EXPECT_EQ(table_invariant_failure(table), "");
  }
}

}  // namespace
