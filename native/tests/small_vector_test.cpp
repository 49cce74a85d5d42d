// The vector that keeps its first elements inline, as the lookup's captures
// and the search's frames use it.
#include <gtest/gtest.h>

#include "turnout/small_vector.h"

namespace {

TEST(SmallVector, SpillsToTheHeapKeepingOrderAndCopies) {
  turnout::SmallVector<int, 4> v;
  for (int i = 0; i < 4; ++i) v.push_back(i);
  EXPECT_FALSE(v.on_heap());
  for (int i = 4; i < 100; ++i) v.push_back(i);
  EXPECT_TRUE(v.on_heap());
  turnout::SmallVector<int, 4> copy = v;
  v.pop_back();
  ASSERT_EQ(copy.size(), 100u);
  EXPECT_EQ(v.size(), 99u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(copy[i], i);
  copy = v;
  EXPECT_EQ(copy.size(), 99u);
  EXPECT_EQ(copy.back(), 98);
}

}  // namespace
