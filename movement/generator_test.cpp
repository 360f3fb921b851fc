#include "movement/generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace {

// Every test reseeds first: the tests of this program run one at a time,
// so from a fixed seed the draws are a fixed sequence and no test is
// flaky.
std::vector<uint64_t> draws(int64_t seed, uint64_t bound, int count) {
  reseed_shared_generator(seed);
  std::vector<uint64_t> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) out.push_back(draw_below(bound));
  return out;
}

TEST(Generator, ReseedRestartsTheSequence) {
  EXPECT_EQ(draws(-5, 1000, 100), draws(-5, 1000, 100));
  EXPECT_NE(draws(-5, 1000, 100), draws(-6, 1000, 100));
  // A reseed drops what is left of this thread's block: the draw after it
  // is the new seed's first, wherever in a block the thread stood.
  const uint64_t first = draws(-5, uint64_t{1} << 63, 1)[0];
  for (int taken : {1, kDrawsPerBlock - 1, kDrawsPerBlock, kDrawsPerBlock + 1}) {
    draws(-6, 1000, taken);
    EXPECT_EQ(draws(-5, uint64_t{1} << 63, 1)[0], first) << taken;
  }
}

TEST(Generator, DrawsStayBelowTheBound) {
  for (uint64_t bound :
       {uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{10}, (uint64_t{1} << 63) + 1, UINT64_MAX}) {
    for (uint64_t value : draws(static_cast<int64_t>(bound), bound, 10000)) {
      ASSERT_LT(value, bound) << bound;
    }
  }
}

// Pearson's statistic over `cells` equally likely outcomes. For the counts
// used here its mean is cells - 1 and a fixed seed gives a fixed value;
// the bounds are many standard deviations wide.
double chi_square(const std::vector<int64_t>& counts, double expected) {
  double sum = 0;
  for (int64_t count : counts) {
    const double d = static_cast<double>(count) - expected;
    sum += d * d / expected;
  }
  return sum;
}

TEST(Generator, SmallBoundsAreUniform) {
  for (uint64_t bound : {2, 7, 10, 1000}) {
    const int samples = 200000;
    std::vector<int64_t> counts(bound);
    for (uint64_t value : draws(-1234567, bound, samples)) ++counts[value];
    // Mean bound - 1, standard deviation sqrt(2 (bound - 1)).
    const double dof = static_cast<double>(bound - 1);
    EXPECT_LT(chi_square(counts, samples / static_cast<double>(bound)),
              dof + 10 * std::sqrt(2 * dof) + 10)
        << bound;
  }
}

TEST(Generator, LargeBoundsNeedTheRejection) {
  // With bound 3 * 2^62, multiply-shift alone would give the values that
  // are multiples of 3 twice the chance of the others.
  const uint64_t bound = uint64_t{3} << 62;
  const int samples = 300000;
  std::vector<int64_t> by_residue(3);
  for (uint64_t value : draws(42, bound, samples)) ++by_residue[value % 3];
  EXPECT_LT(chi_square(by_residue, samples / 3.0), 30);
  // And the top bits are uniform too.
  std::vector<int64_t> by_eighth(8);
  for (uint64_t value : draws(43, bound, samples)) ++by_eighth[value / (bound / 8)];
  EXPECT_LT(chi_square(by_eighth, samples / 8.0), 50);
}

TEST(Generator, ConcurrentDrawsAreWholeBlocksOfTheOneSequence) {
  // Bound 2^63 never rejects, so each draw takes exactly one step of the
  // sequence. Whatever the interleaving, every thread's draws must be
  // blocks of consecutive steps of the one sequence (as if it had drawn them
  // one after another), and no step may be drawn twice.
  const uint64_t bound = uint64_t{1} << 63;
  const int per_thread = 20000;
  const int threads = 4;
  const int blocks_per_thread = (per_thread + kDrawsPerBlock - 1) / kDrawsPerBlock;
  const std::vector<uint64_t> alone =
      draws(777, bound, threads * blocks_per_thread * kDrawsPerBlock);
  std::map<uint64_t, std::size_t> step_of;
  for (std::size_t k = 0; k < alone.size(); ++k) step_of[alone[k]] = k;
  ASSERT_EQ(step_of.size(), alone.size());

  reseed_shared_generator(777);
  std::vector<std::vector<uint64_t>> drawn(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&drawn, t, bound] {
      for (int k = 0; k < per_thread; ++k) drawn[t].push_back(draw_below(bound));
    });
  }
  for (std::thread& thread : pool) thread.join();
  std::set<std::size_t> steps_taken;
  for (const std::vector<uint64_t>& part : drawn) {
    std::size_t previous = 0;
    for (std::size_t k = 0; k < part.size(); ++k) {
      auto found = step_of.find(part[k]);
      ASSERT_NE(found, step_of.end()) << "a value outside the sequence";
      const std::size_t step = found->second;
      ASSERT_EQ(step % kDrawsPerBlock, k % kDrawsPerBlock) << "a block does not start its own";
      if (k % kDrawsPerBlock != 0) {
        ASSERT_EQ(step, previous + 1) << "a block skips a step";
      }
      ASSERT_TRUE(steps_taken.insert(step).second) << "a step drawn twice";
      previous = step;
    }
  }
}

}  // namespace
