#include "georef/frame.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Two rows of three values framed into two rows of five, between sentinels
// that show a write past the rows' end.
struct framing {
  std::vector<double> out = std::vector<double>(12, -7);
  framed_rows result;
  framing(const std::vector<double>& values, const std::vector<unsigned char>& valid,
          value_policy policy) {
    const raster_rows cells{values.data(), valid.empty() ? nullptr : valid.data(), 2, 3};
    result = add_frame(cells, policy, out.data() + 1);
  }
  double at(int64_t row, int64_t column) const { return out[std::size_t(1 + row * 5 + column)]; }
};

TEST(AddFrame, EachPolicyFramesTheRowsItsWay) {
  const std::vector<double> values = {1.5, kNan, -2, 4, 0.5, 8};
  const std::vector<unsigned char> every_valid;
  struct policy_case {
    value_policy policy;
    std::vector<unsigned char> valid;
    std::vector<double> row_0, row_1;  // framed, NaN compared as NaN
    int64_t no_data;
    int64_t refused_row, refused_column;
  } cases[] = {
      {value_policy::kAsGiven, every_valid, {0, 1.5, kNan, -2, 0}, {0, 4, 0.5, 8, 0}, 0, -1, 0},
      // A value that is no fitness, -2, is refused where it stands.
      {value_policy::kFitness, every_valid, {}, {}, 0, 0, 2},
      // NoData in its place: NaN becomes 0 and nothing is refused.
      {value_policy::kFitness, {1, 1, 0, 1, 1, 1}, {0, 1.5, 0, 0, 0}, {0, 4, 0.5, 8, 0}, 1, -1, 0},
      {value_policy::kResistance,
       {1, 1, 0, 1, 1, 1},
       {0, 1 / 1.5, 0, 0, 0},
       {0, 0.25, 2, 0.125, 0},
       1,
       -1,
       0},
      {value_policy::kAsGiven,
       {0, 1, 1, 1, 1, 0},
       {0, 0, kNan, -2, 0},
       {0, 4, 0.5, 0, 0},
       2,
       -1,
       0},
  };
  for (const policy_case& test : cases) {
    const framing framed(values, test.valid, test.policy);
    const std::string name = "policy " + std::to_string(int(test.policy)) + ", " +
                             std::to_string(test.valid.size()) + " validity bytes";
    EXPECT_EQ(framed.out.front(), -7) << name;
    EXPECT_EQ(framed.result.no_data, test.no_data) << name;
    EXPECT_EQ(framed.result.refused_row, test.refused_row) << name;
    if (test.refused_row >= 0) {
      EXPECT_EQ(framed.result.refused_column, test.refused_column) << name;
      EXPECT_EQ(framed.result.refused_value, -2) << name;
      EXPECT_STREQ(framed.result.reason, "a fitness must not be negative") << name;
      continue;
    }
    EXPECT_EQ(framed.result.reason, nullptr) << name;
    EXPECT_EQ(framed.out.back(), -7) << name;
    for (int64_t column = 0; column < 5; ++column) {
      const double want[] = {test.row_0[std::size_t(column)], test.row_1[std::size_t(column)]};
      for (int64_t row = 0; row < 2; ++row) {
        const double got = framed.at(row, column);
        if (std::isnan(want[row])) {
          EXPECT_TRUE(std::isnan(got)) << name << " row " << row << " column " << column;
        } else {
          EXPECT_EQ(got, want[row]) << name << " row " << row << " column " << column;
        }
      }
    }
  }
}

// The place of a refusal counts rows from the first framed one, as the R
// package's message of a whole raster needs.
TEST(AddFrame, NamesTheRowAndColumnOfTheRefusedValue) {
  const framing fitness({1, 2, 3, 4, kInf, 6}, {}, value_policy::kFitness);
  EXPECT_EQ(fitness.result.refused_row, 1);
  EXPECT_EQ(fitness.result.refused_column, 1);
  EXPECT_EQ(fitness.result.refused_value, kInf);
  EXPECT_STREQ(fitness.result.reason, "a fitness must be finite");
  const framing resistance({1, 2, 3, 4, 5, 0}, {}, value_policy::kResistance);
  EXPECT_EQ(resistance.result.refused_row, 1);
  EXPECT_EQ(resistance.result.refused_column, 2);
  EXPECT_STREQ(resistance.result.reason, "a resistance must be greater than 0");
}

// The policy that keeps values keeps them bit for bit, a NaN's payload and
// the sign of a zero too.
TEST(AddFrame, AsGivenKeepsEveryBit) {
  const double payload = std::bit_cast<double>(uint64_t{0x7ff8000000012345});
  const std::vector<double> values = {payload, -0.0, kInf, -kInf, 5e-324, -1};
  const framing framed(values, {}, value_policy::kAsGiven);
  for (std::size_t k = 0; k < values.size(); ++k) {
    const double got = framed.at(int64_t(k / 3), int64_t(k % 3 + 1));
    EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(values[k])) << "value " << k;
  }
}

}  // namespace
