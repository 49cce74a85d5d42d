// Input as large as an R user can pass: no recursion may grow with it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tree_invariants.h"
#include "turnout/lib.h"

namespace {

TEST(DeepInput, MillionTokenPatternInsertsFindsRendersAndDies) {
  // Each ":a/" is two tokens and two nodes: a chain a million tokens long.
  std::string pattern = "/";
  std::string path = "/";
  for (int i = 0; i < 500000; ++i) {
    pattern += ":a/";
    path += "x/";
  }
  {
    turnout::Turnout table;
    table.insert(pattern, "deep");
    table.insert("/short", "short");
    EXPECT_EQ(table_invariant_failure(table), "");
    auto match = table.find(path);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->value(), "deep");
    EXPECT_EQ(match->captured.size(), 500000u);
    EXPECT_EQ(match->params().size(), 500000u);
    EXPECT_FALSE(table.find(path + "x").has_value());
    // The drawing of such a chain grows with the square of its depth: a
    // host that takes a gigabyte gets a refusal, fast.
    EXPECT_THROW(table.debug_text(std::size_t{1} << 30), std::length_error);
  }  // destroying the chain must not recurse either
}

TEST(DeepInput, TenMillionBytePathsAreMatchedInOnePass) {
  turnout::Turnout table;
  table.insert("/files/*", "files");
  table.insert("/:name.json", "json");
  table.insert("/a/:b+/c", "plus");
  std::string long_segment(10000000, 'x');
  auto files = table.find("/files/" + long_segment);
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(files->params()[0].value.size(), long_segment.size());
  EXPECT_FALSE(table.find("/" + long_segment).has_value());
  auto json = table.find("/" + long_segment + ".json");
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(json->value(), "json");
}

TEST(DeepInput, RenderingRefusesTextOverTheLimit) {
  turnout::Turnout table;
  table.insert("/users/:id", "u");
  const std::size_t size = table.debug_text().size();
  EXPECT_EQ(table.debug_text(size).size(), size);
  EXPECT_THROW(table.debug_text(size - 1), std::length_error);
}

}  // namespace
