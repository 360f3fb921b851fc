#include "movement/step_law.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "grid/grid.h"
#include "movement/probabilities.h"

namespace {

std::vector<double> as_vector(const move_chances& chances) {
  return std::vector<double>(std::begin(chances.p), std::end(chances.p));
}

// The chances of a plain array of fitness values, one double a cell.
move_chances chances_at(const std::vector<double>& fitness, int64_t i, int64_t w) {
  return cell_chances(fitness.data(), 1, i, w);
}

TEST(StepLaw, CasesOnAPlainArray) {
  // 3 x 3 ones inside a zero frame (W = 5).
  std::vector<double> ones(25, 0.0);
  for (int64_t i : {6, 7, 8, 11, 12, 13, 16, 17, 18}) ones[static_cast<std::size_t>(i)] = 1;
  EXPECT_EQ(as_vector(chances_at(ones, 12, 5)), std::vector<double>(9, 1.0 / 9));
  //                                            top bot left right stay rT lT rB lB
  EXPECT_EQ(as_vector(chances_at(ones, 6, 5)),
            (std::vector<double>{0, 0.25, 0, 0.25, 0.25, 0, 0, 0.25, 0}));

  // 2 and its right neighbour 6.
  const std::vector<double> pair = {0, 0, 0, 0, 0, 2, 6, 0, 0, 0, 0, 0};
  EXPECT_EQ(as_vector(chances_at(pair, 5, 4)),
            (std::vector<double>{0, 0, 0, 0.75, 0.25, 0, 0, 0, 0}));

  // A zero cell (and -0) has nine zero chances whatever its neighbours; a
  // NaN is not zero.
  std::vector<double> around(25, 1.0);
  around[12] = 0;
  EXPECT_EQ(as_vector(chances_at(around, 12, 5)), std::vector<double>(9, 0.0));
  around[12] = -0.0;
  EXPECT_EQ(as_vector(chances_at(around, 12, 5)), std::vector<double>(9, 0.0));
  around[12] = std::numeric_limits<double>::quiet_NaN();
  for (double p : chances_at(around, 12, 5).p) EXPECT_TRUE(std::isnan(p));
}

// One rule for both layouts: on a grid of awkward values (zeros, negatives,
// values whose sum rounds differently in another order), the chances of a
// plain array are bit for bit the probabilities initialize_p leaves in
// `space`, and a zero cell there keeps its zero fields.
TEST(StepLaw, PlainArrayAndSpaceAgreeBitForBit) {
  const int64_t w = 37, rows = 29;
  const double specials[] = {9007199254740992.0, 1, -1, 0.1, 1e300, 1e-300, -0.0, 3};
  std::vector<double> plain(static_cast<std::size_t>(w * rows), 0.0);
  uint64_t state = 7;
  for (int64_t x = 1; x < rows - 1; ++x) {
    for (int64_t y = 1; y < w - 1; ++y) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      const uint64_t pick = state >> 58;
      plain[static_cast<std::size_t>(x * w + y)] = pick < 8 ? specials[pick]
                                                   : pick < 20
                                                       ? 0
                                                       : static_cast<double>(state >> 40) / 977;
    }
  }
  space_t space;
  for (double value : plain) space.push_back(dot_t{value});
  for (int64_t i = w + 1; i < w * (rows - 1) - 1; ++i) initialize_p(space, i, w);

  for (int64_t i = w + 1; i < w * (rows - 1) - 1; ++i) {
    const move_chances from_plain = chances_at(plain, i, w);
    const move_chances from_space = cell_chances(&space.data()->fitness, kSpaceStride, i, w);
    ASSERT_EQ(std::memcmp(&from_plain, &from_space, sizeof(move_chances)), 0) << "cell " << i;
    ASSERT_EQ(
        std::memcmp(from_plain.p, &space[static_cast<std::size_t>(i)].p_top, sizeof from_plain.p),
        0)
        << "cell " << i;
  }
}

}  // namespace
