/*
 * Checks both steps from a raster value to matrix text: cell_fitness, which turns a value into a
 * fitness or refuses it, and write_fitness, which prints the result. The first is held against a
 * table of cases, the second against parse_double by a round trip that compares bits. The two
 * tests share no state.
 */
#include "georef/cell_values.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/parse_float.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// A null `refusal` marks an accepted case; otherwise `fitness` is not looked at.
struct value_case {
  double value;
  value_meaning meaning;
  double fitness;       // when accepted
  const char* refusal;  // a part of the reason, or nullptr
};

TEST(CellFitness, AcceptsOrRefusesByMeaning) {
  // The limits matter most: 1 / infinity is 0 and accepted, while 1 / 5e-324 overflows to infinity
  // and is refused.
  const value_case cases[] = {
      {2.5, value_meaning::kFitness, 2.5, nullptr},
      {0, value_meaning::kFitness, 0, nullptr},
      {kNan, value_meaning::kFitness, 0, nullptr},
      {-0.5, value_meaning::kFitness, 0, "must not be negative"},
      {-kInf, value_meaning::kFitness, 0, "must not be negative"},
      {kInf, value_meaning::kFitness, 0, "must be finite"},
      {4, value_meaning::kResistance, 0.25, nullptr},
      {3, value_meaning::kResistance, 1.0 / 3, nullptr},
      {kInf, value_meaning::kResistance, 0, nullptr},
      {kNan, value_meaning::kResistance, 0, nullptr},
      {0, value_meaning::kResistance, 0, "greater than 0"},
      {-2, value_meaning::kResistance, 0, "greater than 0"},
      {5e-324, value_meaning::kResistance, 0, "too large"},
  };
  for (const value_case& c : cases) {
    // No accepted case expects -1, so a fitness left unwritten shows up.
    double fitness = -1;
    const char* reason = cell_fitness(c.value, c.meaning, &fitness);
    const std::string name = std::to_string(c.value);
    if (c.refusal == nullptr) {
      EXPECT_EQ(reason, nullptr) << name;
      EXPECT_EQ(fitness, c.fitness) << name;
    } else {
      // Must stop the test here, since strstr cannot take a null pointer.
      ASSERT_NE(reason, nullptr) << name;
      EXPECT_NE(std::strstr(reason, c.refusal), nullptr) << name << ": " << reason;
    }
  }
}

// Whatever a raster holds, the matrix reader of the run reads back the very
// double that GDAL gave: Float32 values widened, doubles of any exponent,
// subnormals.
TEST(WriteFitness, ReadsBackAsTheSameDouble) {
  // The fixed seed gives the same values on each run.
  std::mt19937_64 random(7);
  std::vector<double> values = {
      0.1, 1.0 / 3, 123.4f, 1e22, 1e-300, 5e-324, std::numeric_limits<double>::max(), 0.2f, 65535};
  for (int i = 0; i < 20000; ++i) {
    // Clears the sign bit; infinities and NaNs can still come out and are dropped below.
    double value = std::bit_cast<double>(random() & ~(uint64_t{1} << 63));
    if (std::isfinite(value)) values.push_back(value);
    // The mask clears the sign and the lowest exponent bit, so the exponent is never all ones and
    // the float is finite without a test.
    values.push_back(double(std::bit_cast<float>(uint32_t(random()) & 0x7f7fffffu)));
  }
  for (const double value : values) {
    char text[32];
    // The length comes from the returned end, as to_chars writes no terminating zero.
    const std::string written(text, std::size_t(write_fitness(text, value) - text));
    double read = -1;
    ASSERT_EQ(parse_double(written, &read), NumError::kNone) << written;
    EXPECT_EQ(std::bit_cast<uint64_t>(read), std::bit_cast<uint64_t>(value)) << written;
  }
}

}  // namespace
