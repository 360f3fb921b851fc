/*
 * Checks the drawing of start cells on one small framed grid that mixes positive, zero and NaN
 * fitness. Large samples are tallied per cell and held against binomial bounds, which tests the
 * chances; short samples are compared start by start, which tests repeatability and the exact
 * cells a seed gives. The last test covers the refusals and their messages. Seeds are fixed
 * throughout, so a result does not change from one run to the next.
 */
#include "sampling/random_starts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {

// 4 x 6 with its frame: interior 2 rows x 4 columns, fitness 1 2 0 4 / 0 3 NaN 5.
const std::vector<double> kLand = {
    0, 0, 0, 0,
    0, 0,  //
    0, 1, 2, 0,
    4, 0,  //
    0, 0, 3, std::numeric_limits<double>::quiet_NaN(),
    5, 0,  //
    0, 0, 0, 0,
    0, 0,
};

// The initializer is positional and must follow the field order of start_draw; 4 and 6 are the
// rows and columns with the frame counted.
start_draw draw_of(int64_t count, uint64_t seed, const double* weights = nullptr) {
  return {kLand.data(), 4, 6, weights, count, seed};
}

// A cell that was never drawn gets no entry, so the size of the map is the number of distinct
// cells drawn.
std::map<std::pair<int64_t, int64_t>, int64_t> tally(const std::vector<start_position>& starts) {
  std::map<std::pair<int64_t, int64_t>, int64_t> counts;
  for (const start_position& s : starts) ++counts[{s.x, s.y}];
  return counts;
}

// Within 6 standard deviations of a binomial count: a bound a correct draw
// breaks about once in 10^8 runs.
void expect_near_binomial(int64_t count, int64_t draws, double p, const char* what) {
  // For 200000 draws at p = 1/5 the mean is 40000 and the deviation sqrt(32000), about 179, so
  // counts within about 1073 of the mean pass.
  const double mean = double(draws) * p;
  const double sd = std::sqrt(double(draws) * p * (1 - p));
  EXPECT_NEAR(double(count), mean, 6 * sd) << what;
}

TEST(RandomStarts, UniformDrawsTakeOnlyPositiveCellsEachEquallyOften) {
  constexpr int64_t kDraws = 200000;
  std::vector<start_position> starts;
  ASSERT_TRUE(draw_random_starts(draw_of(kDraws, 11), &starts).is_ok());
  ASSERT_EQ(starts.size(), std::size_t(kDraws));
  const auto counts = tally(starts);
  // The five cells of positive fitness, never 0, NaN or the frame.
  ASSERT_EQ(counts.size(), 5u);
  for (const auto& [cell, count] : counts) {
    // Goes back from an interior position to the framed index: (1, 1) becomes 2 * 6 + 2 = 14,
    // where the fitness is 3.
    const double fitness = kLand[std::size_t((cell.first + 1) * 6 + cell.second + 1)];
    EXPECT_GT(fitness, 0);
    expect_near_binomial(count, kDraws, 1.0 / 5, "uniform");
  }
}

TEST(RandomStarts, WeightedDrawsFollowTheWeights) {
  constexpr int64_t kDraws = 200000;
  // By fitness (1 + 2 + 3 + 4 + 5 = 15), and by other weights with a zero on
  // a candidate, which is never drawn, and weights off the candidates that
  // count for nothing.
  std::vector<double> other(kLand.size(), -7);
  // These are framed indices: 7, 8, 10, 14 and 16 are the five candidates (0, 0), (0, 1), (0, 3),
  // (1, 1) and (1, 3). The -7 left elsewhere would be refused if it were read, and the total is 0
  // + 1 + 1 + 2 + 4 = 8.
  other[7] = 0;
  other[8] = 1;
  other[10] = 1;
  other[14] = 2;
  other[16] = 4;
  struct {
    const double* weights;
    std::map<std::pair<int64_t, int64_t>, double> chances;
  } cases[] = {
      {kLand.data(),
       {{{0, 0}, 1 / 15.},
        {{0, 1}, 2 / 15.},
        {{0, 3}, 4 / 15.},
        {{1, 1}, 3 / 15.},
        {{1, 3}, 5 / 15.}}},
      {other.data(), {{{0, 1}, 1 / 8.}, {{0, 3}, 1 / 8.}, {{1, 1}, 2 / 8.}, {{1, 3}, 4 / 8.}}},
  };
  for (const auto& c : cases) {
    std::vector<start_position> starts;
    ASSERT_TRUE(draw_random_starts(draw_of(kDraws, 5, c.weights), &starts).is_ok());
    const auto counts = tally(starts);
    // Equal sizes, with each drawn cell found among the expected ones below, mean that the two
    // sets of cells are the same.
    EXPECT_EQ(counts.size(), c.chances.size());
    for (const auto& [cell, count] : counts) {
      ASSERT_TRUE(c.chances.count(cell)) << cell.first << " " << cell.second;
      expect_near_binomial(count, kDraws, c.chances.at(cell), "weighted");
    }
  }
}

TEST(RandomStarts, TheSameSeedGivesTheSameStartsAndAnotherOthers) {
  // The cast gives both list elements the type const double*; a bare nullptr beside a pointer
  // would leave the list's element type undeducible.
  for (const double* weights : {static_cast<const double*>(nullptr), kLand.data()}) {
    std::vector<start_position> a, b, c, longer;
    ASSERT_TRUE(draw_random_starts(draw_of(50, 42, weights), &a).is_ok());
    ASSERT_TRUE(draw_random_starts(draw_of(50, 42, weights), &b).is_ok());
    ASSERT_TRUE(draw_random_starts(draw_of(50, 43, weights), &c).is_ok());
    // The count only sets how many draws are made and does not enter the stream, so 80 starts must
    // repeat the 50 of the same seed first.
    ASSERT_TRUE(draw_random_starts(draw_of(80, 42, weights), &longer).is_ok());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(),
                           [](auto p, auto q) { return p.x == q.x && p.y == q.y; }));
    EXPECT_FALSE(std::equal(a.begin(), a.end(), c.begin(),
                            [](auto p, auto q) { return p.x == q.x && p.y == q.y; }));
    // More starts of the same seed begin with the fewer.
    EXPECT_TRUE(std::equal(a.begin(), a.end(), longer.begin(),
                           [](auto p, auto q) { return p.x == q.x && p.y == q.y; }));
  }
}

// The starts of a seed are a promise, as the walks of a seed are: these are
// the first draws of seed 42, uniform and by fitness.
TEST(RandomStarts, PinnedDrawsOfASeed) {
  // Both calls start from the same generator state, and the lists differ because weights change
  // each candidate's share of the range. A change to the stream, the candidate order or the
  // rounding can show here while the frequency tests still pass.
  std::vector<start_position> uniform, by_fitness;
  ASSERT_TRUE(draw_random_starts(draw_of(8, 42), &uniform).is_ok());
  ASSERT_TRUE(draw_random_starts(draw_of(8, 42, kLand.data()), &by_fitness).is_ok());
  std::vector<std::pair<int64_t, int64_t>> got_uniform, got_by_fitness;
  for (const auto& s : uniform) got_uniform.push_back({s.x, s.y});
  for (const auto& s : by_fitness) got_by_fitness.push_back({s.x, s.y});
  EXPECT_EQ(got_uniform, (std::vector<std::pair<int64_t, int64_t>>{
                             {0, 1}, {1, 3}, {0, 0}, {0, 0}, {0, 1}, {0, 3}, {1, 3}, {1, 1}}));
  EXPECT_EQ(got_by_fitness, (std::vector<std::pair<int64_t, int64_t>>{
                                {0, 3}, {1, 3}, {0, 0}, {0, 1}, {0, 3}, {1, 1}, {1, 3}, {1, 3}}));
}

TEST(RandomStarts, NothingToDrawFromIsSaid) {
  const std::vector<double> empty(16, 0);
  std::vector<double> bad(kLand.size(), 1);
  std::vector<double> zero(kLand.size(), 0);
  // Each weight passes the finite check by itself, but the second addition already gives 2e308,
  // above the largest double of about 1.8e308.
  std::vector<double> huge(kLand.size(), 1e308);
  // Index 14 is a candidate, so its weight is read; it is the row 1 column 1 that the expected
  // message names.
  bad[14] = -0.5;
  struct {
    start_draw draw;
    const char* text;
  } cases[] = {
      {{empty.data(), 4, 4, nullptr, 3, 1},
       "the landscape has no cell of positive fitness to draw starts from"},
      {draw_of(3, 1, bad.data()),
       "the weight of row 1 column 1 is -0.5: a weight must be finite and at least 0"},
      {draw_of(3, 1, zero.data()),
       "no cell of positive fitness has a positive weight to draw starts by"},
      {draw_of(3, 1, huge.data()), "the weights add up to more than a double holds"},
  };
  for (const auto& c : cases) {
    std::vector<start_position> starts{{9, 9}};
    const Status status = draw_random_starts(c.draw, &starts);
    EXPECT_FALSE(status.is_ok());
    EXPECT_EQ(status.message(), c.text);
  }
  // The stale entry shows that the output is cleared even when no start is asked for, and the
  // all-zero grid that this case is not an error.
  std::vector<start_position> none{{9, 9}};
  EXPECT_TRUE(draw_random_starts({empty.data(), 4, 4, nullptr, 0, 1}, &none).is_ok());
  EXPECT_TRUE(none.empty());
}

}  // namespace
