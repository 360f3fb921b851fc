// The 32-bit counts and their carries: no visit lost when a word wraps,
// whether the additions come one at a time, in amounts, from many threads
// at once or from one, and the wide counts read back in any piece.
#include "engine/visit_counts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t k32 = uint64_t{1} << 32;

TEST(VisitCounts, WrappedWordsCarryEveryVisit) {
  visit_counts counts;
  ASSERT_TRUE(counts.allocate(10).is_ok());
  // Cell 3 gets just under 2^32 in amounts, then single visits across the
  // wrap; cell 4 wraps on an amount; cell 5 gets three times 2^32 and one
  // more from add_wide.
  counts.add(3, 0xFFFFFFF0u);
  for (int k = 0; k < 40; ++k) counts.add_one(3);
  counts.add(4, 0xFFFFFFFFu);
  counts.add(4, 2);
  counts.add_alone(6, 0xFFFFFFFFu);
  counts.add_alone(6, 0xFFFFFFFFu);
  counts.add_wide(5, 3 * k32 + 1);
  EXPECT_EQ(counts.count_at(3), uint64_t{0xFFFFFFF0u} + 40);
  EXPECT_EQ(counts.count_at(4), uint64_t{0xFFFFFFFFu} + 2);
  EXPECT_EQ(counts.count_at(5), 3 * k32 + 1);
  EXPECT_EQ(counts.count_at(6), 2 * uint64_t{0xFFFFFFFFu});
  EXPECT_EQ(counts.count_at(2), 0u);
  EXPECT_EQ(counts.carried_cells(), 4u);
  // Every piece reads the same counts.
  std::vector<uint64_t> whole(10);
  counts.widen(0, 10, whole.data());
  for (int64_t first = 0; first < 10; ++first) {
    for (int64_t n = 0; first + n <= 10; ++n) {
      std::vector<uint64_t> piece(static_cast<std::size_t>(n));
      counts.widen(first, n, piece.data());
      for (int64_t k = 0; k < n; ++k) {
        ASSERT_EQ(piece[std::size_t(k)], counts.count_at(first + k)) << first << " " << n;
        ASSERT_EQ(piece[std::size_t(k)], whole[std::size_t(first + k)]);
      }
    }
  }
}

// Threads racing on one cell pass 2^32 several times, by single visits
// around each wrap and by large amounts between: the total is exact only if
// each wrap is carried exactly once.
TEST(VisitCounts, ThreadsRacingAcrossTheWrapLoseNothing) {
  visit_counts counts;
  ASSERT_TRUE(counts.allocate(3).is_ok());
  constexpr int kThreads = 8;
  constexpr uint32_t kAmount = uint32_t{1} << 27;
  constexpr int kAmounts = 12;  // 8 x 12 x 2^27 = 3 x 2^32
  constexpr int kSingles = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int k = 0; k < kAmounts; ++k) {
        counts.add(1, kAmount - kSingles);
        for (int s = 0; s < kSingles; ++s) counts.add_one(1);
        counts.add_one(2);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counts.count_at(1), 3 * k32);
  EXPECT_EQ(counts.count_at(2), uint64_t{kThreads * kAmounts});
  EXPECT_EQ(counts.count_at(0), 0u);
}

TEST(VisitCounts, NewCountsAreZeroAndANewAllocationForgetsTheCarries) {
  visit_counts counts;
  ASSERT_TRUE(counts.allocate(int64_t{1} << 20).is_ok());
  EXPECT_EQ(counts.cells(), int64_t{1} << 20);
  counts.add_wide(7, 5 * k32);
  ASSERT_TRUE(counts.allocate(100).is_ok());
  EXPECT_EQ(counts.carried_cells(), 0u);
  std::vector<uint64_t> all(100, 9);
  counts.widen(0, 100, all.data());
  EXPECT_EQ(all, std::vector<uint64_t>(100, 0));
}

}  // namespace
