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
#include "turnout/pattern_text.h"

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

// The table's record of replacements, as text.
std::string replacements(const turnout::Turnout& table) {
  std::string text;
  for (const turnout::Replaced& before : table.replaced()) {
    text += std::to_string(before.route) + " " + before.pattern + " " + before.value + "\n";
  }
  return text;
}

struct Case {
  const char* what;
  std::vector<std::string> table;
  std::string pattern;
};

// What a failed change must leave as it was: the tree, the name index and
// the record of replacements.
struct TableState {
  std::string text;
  std::size_t nodes;
  turnout::Turnout::NamePlaces places;
  std::size_t names;
  std::string replaced;

  explicit TableState(const turnout::Turnout& table)
      : text(table.debug_text()),
        nodes(table.node_count()),
        places(table.name_places()),
        names(table.name_span_count()),
        replaced(replacements(table)) {}
};

void expect_unchanged(const turnout::Turnout& table, const TableState& before) {
  EXPECT_EQ(table.debug_text(), before.text);
  EXPECT_EQ(table.node_count(), before.nodes);
  EXPECT_EQ(table.name_places(), before.places);
  EXPECT_EQ(table.name_span_count(), before.names);
  EXPECT_EQ(replacements(table), before.replaced);
  EXPECT_EQ(table_invariant_failure(table), "");
}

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
      // The same route by a pattern that splits its text where the route's
      // own did not: the split is made before the replacement is noted.
      {"replacing a route through a split", {"/ab/:x", "/c"}, "/a\\b/:y"},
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
      const TableState before(table);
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
      expect_unchanged(table, before);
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

// A removal that fails, wherever it fails, leaves the table as it was, and
// the same removal then gives what it gives untroubled.
TEST(RemoveFailure, LeavesTheTableAsItWasAtEveryAllocation) {
  const std::vector<Case> cases = {
      {"a leaf, and the node above joined again", {"/users/:id", "/users/:id/posts", "/usage"}, "/usage"},
      {"a route with children, joined to its one child", {"/a", "/a/b", "/c"}, "/a"},
      {"the root's route, the root joined", {"/a", "/a/b"}, "/a"},
      {"a parameter and the nodes above it", {"/x/:a/:b", "/y"}, "/x/:a/:b"},
      {"a route whose escapes split a node", {"/a\\:b\\c", "/a:x"}, "/a\\:b\\c"},
      {"beside a route whose escape keeps a node split", {"/ab\\c", "/abd"}, "/abd"},
      {"a route whose name others share", {"/a/:shared", "/b/:shared", "/c/:own"}, "/c/:own"},
      {"the last route", {"/only/:one"}, "/only/:one"},
      // Routes below the root as its key was: the tree is built anew.
      {"the root's text, with a parameter first", {":id", "/x", "/y"}, "/x"},
      {"the root's text, with the empty pattern", {"/a", "/b", "", "/c"}, "/b"},
      {"a parameter first, below the root's key as it was", {":id", "/x", "/y"}, "/x:id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t total = 0;
    std::string after;
    {
      turnout::Turnout table = make_table(c.table);
      faults = AllocationFaults{true, 0, kNever};
      ASSERT_TRUE(table.remove(c.pattern).has_value());
      total = faults.count;
      faults = AllocationFaults{};
      after = table.debug_text();
    }
    for (std::size_t k = 1; k <= total; ++k) {
      SCOPED_TRACE("failing from allocation " + std::to_string(k));
      turnout::Turnout table = make_table(c.table);
      const TableState before(table);
      faults = AllocationFaults{true, 0, k};
      bool failed = false;
      try {
        table.remove(c.pattern);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      faults = AllocationFaults{};
      if (!failed) {
        // Only the index of literal routes gives up on an allocation (when
        // it sheds paths that answer nothing); the removal stands.
        EXPECT_EQ(table.debug_text(), after);
        continue;
      }
      expect_unchanged(table, before);
      for (const std::string& pattern : c.table) {
        const auto found = table.find(pattern);
        const auto expected = make_table(c.table).find(pattern);
        ASSERT_EQ(found.has_value(), expected.has_value()) << pattern;
        if (found) {
          EXPECT_EQ(found->id, expected->id) << pattern;
        }
      }
      ASSERT_TRUE(table.remove(c.pattern).has_value());
      EXPECT_EQ(table.debug_text(), after);
    }
  }
}

// The host's interrupt stops a removal while it reads the table, or builds
// the tree anew, and leaves the table as it was.
TEST(RemoveInterrupt, LeavesTheTableAsItWasWhereverItStops) {
  struct Stop {};
  const auto stop_at = [](void* context) {
    auto* state = static_cast<std::pair<int, int>*>(context);
    if (++state->first == state->second) throw Stop{};
  };
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "/:x";  // 200,000 tokens
  const std::vector<Case> cases = {
      {"in place", {"/users/:id", deep, "/files/*"}, deep},
      {"built anew", {"/users/:id", "", deep, "/files/*"}, "/files/*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int checks = 0;
    {
      turnout::Turnout table = make_table(c.table);
      std::pair<int, int> state{0, -1};
      ASSERT_TRUE(table.remove(c.pattern, turnout::InterruptCheck{stop_at, &state}).has_value());
      checks = state.first;
    }
    ASSERT_GT(checks, 1);
    // The drawing of a tree this deep is too large to compare: the routes,
    // the nodes and the lookups are compared instead.
    const auto state = [](const turnout::Turnout& table) {
      std::string text = std::to_string(table.node_count());
      for (std::size_t i = 0; i < table.id(); ++i)
        text += " " + table.value(i) + ":" + turnout::pattern_text(table.tokens(i));
      for (const char* path : {"/users/1", "/files/a/b", "5", "/users/1/:x"}) {
        const auto match = table.find(path);
        text += match ? " " + std::to_string(match->id) : " none";
      }
      return text;
    };
    for (int k : {1, checks / 2, checks}) {
      SCOPED_TRACE("stopping at check " + std::to_string(k));
      turnout::Turnout table = make_table(c.table);
      const std::string before = state(table);
      std::pair<int, int> stop{0, k};
      EXPECT_THROW(table.remove(c.pattern, turnout::InterruptCheck{stop_at, &stop}), Stop);
      EXPECT_EQ(state(table), before);
      EXPECT_EQ(table_invariant_failure(table), "");
    }
  }
}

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
