// The pool of line-aligned node blocks: blocks never overlap, come back by
// size, and an emptied pool gives its chunks back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "turnout/block_pool.h"

namespace {

using turnout::BlockPool;

struct Held {
  unsigned char* block;
  std::size_t units;
};

bool aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % BlockPool::kUnitBytes == 0; }

// Fills every block with its own byte, then checks that none was written by
// another: overlapping blocks would show.
void expect_apart(std::vector<Held>& held) {
  for (std::size_t i = 0; i < held.size(); ++i) {
    std::memset(held[i].block, static_cast<int>(i % 251), held[i].units * BlockPool::kUnitBytes);
  }
  for (std::size_t i = 0; i < held.size(); ++i) {
    const unsigned char* p = held[i].block;
    const std::size_t n = held[i].units * BlockPool::kUnitBytes;
    ASSERT_TRUE(std::all_of(p, p + n, [&](unsigned char c) { return c == i % 251; })) << "block " << i;
  }
}

TEST(BlockPool, BlocksOfEverySizeAreAlignedAndApartAcrossChunks) {
  BlockPool pool;
  std::vector<Held> held;
  // Sizes up to past the pooled ones, enough of them to need many chunks.
  for (std::size_t round = 0; round < 100; ++round) {
    for (std::size_t units : {1, 2, 3, 7, 20, 36, 64, 65, 260}) {
      held.push_back({static_cast<unsigned char*>(pool.allocate(units)), units});
      ASSERT_TRUE(aligned(held.back().block)) << units;
    }
  }
  EXPECT_GT(pool.chunks(), 2u);
  expect_apart(held);
  for (const Held& h : held) pool.release(h.block, h.units);
  EXPECT_EQ(pool.blocks_in_use(), 0u);
}

TEST(BlockPool, ReleasedBlocksComeBackBySizeAndAnEmptyPoolKeepsOneChunk) {
  BlockPool pool;
  void* a = pool.allocate(3);
  void* b = pool.allocate(2);
  void* keep = pool.allocate(1);
  pool.release(a, 3);
  // Given back as smaller than it was made: it serves that size.
  pool.release(b, 1);
  EXPECT_EQ(pool.allocate(3), a);
  EXPECT_EQ(pool.allocate(1), b);
  EXPECT_EQ(pool.blocks_in_use(), 3u);

  std::vector<void*> many;
  for (std::size_t i = 0; i < 3 * BlockPool::kChunkBytes / (8 * BlockPool::kUnitBytes); ++i)
    many.push_back(pool.allocate(8));
  EXPECT_GE(pool.chunks(), 3u);
  for (void* p : many) pool.release(p, 8);
  pool.release(a, 3);
  pool.release(b, 1);
  pool.release(keep, 1);
  EXPECT_EQ(pool.blocks_in_use(), 0u);
  EXPECT_EQ(pool.chunks(), 1u);
  // The lists went with the chunks; what is cut now is all new and apart.
  std::vector<Held> again;
  for (std::size_t i = 0; i < 100; ++i)
    again.push_back({static_cast<unsigned char*>(pool.allocate(1 + i % 5)), 1 + i % 5});
  expect_apart(again);
  for (const Held& h : again) pool.release(h.block, h.units);
}

TEST(BlockPool, ThreadsGetBlocksOfTheirOwn) {
  BlockPool pool;
  constexpr int kThreads = 4;
  std::vector<std::vector<Held>> kept(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&pool, &mine = kept[t], t] {
      std::vector<Held> live;
      for (std::size_t i = 0; i < 20000; ++i) {
        const std::size_t units = 1 + (i + t) % 4;
        live.push_back({static_cast<unsigned char*>(pool.allocate(units)), units});
        if (i % 3 == 2) {
          pool.release(live[live.size() - 2].block, live[live.size() - 2].units);
          live.erase(live.end() - 2);
        }
      }
      mine = std::move(live);
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<Held> all;
  for (const auto& mine : kept) all.insert(all.end(), mine.begin(), mine.end());
  EXPECT_EQ(pool.blocks_in_use(), all.size());
  expect_apart(all);
  for (const Held& h : all) pool.release(h.block, h.units);
  EXPECT_EQ(pool.blocks_in_use(), 0u);
}

}  // namespace
