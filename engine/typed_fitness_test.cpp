// Landscapes read in place in their own element type: for every type the
// engine takes, a landscape and its float64 copy (each value converted by
// static_cast, as numpy's astype and R's as.double convert) give the same
// tables byte for byte, the same visits and walks for a seed, and the same
// refusals in the same words.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/cell_tables.h"
#include "engine/density_engine.h"
#include "grid/fitness_values.h"

namespace {

constexpr int64_t kRows = 23, kColumns = 31;

// Framed values of type T: interior cells drawn from values T holds
// exactly, and a few zeros inside (cells no point enters).
template <class T>
std::vector<T> framed_values(uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<T> values(static_cast<std::size_t>(kRows * kColumns), T{0});
  for (int64_t x = 1; x + 1 < kRows; ++x) {
    for (int64_t y = 1; y + 1 < kColumns; ++y) {
      T value;
      if constexpr (std::is_floating_point_v<T>) {
        value = static_cast<T>(std::uniform_real_distribution<double>(0.0, 3.0)(random));
      } else if constexpr (sizeof(T) == 8) {
        // Beyond 2^53, where the conversion to double rounds.
        value = static_cast<T>((uint64_t{1} << 60) + (random() >> 8));
      } else {
        value = static_cast<T>(random() % std::numeric_limits<T>::max());
      }
      if (random() % 13 == 0) value = T{0};
      values[static_cast<std::size_t>(x * kColumns + y)] = value;
    }
  }
  return values;
}

template <class T>
std::vector<double> float64_copy(const std::vector<T>& values) {
  std::vector<double> copy(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) copy[i] = static_cast<double>(values[i]);
  return copy;
}

std::vector<start_position> starts_inside(int points) {
  std::vector<start_position> starts;
  for (int k = 0; k < points; ++k) starts.push_back({k % (kRows - 2), (k * 7) % (kColumns - 2)});
  return starts;
}

density_study walk_study(density_study study, int64_t moves, int64_t shift, uint64_t seed) {
  study.num_of_move = moves;
  study.shift_size = shift;
  study.seed = seed;
  study.threads = 3;
  return study;
}

template <class T>
class TypedFitness : public ::testing::Test {};

using Types = ::testing::Types<float, double, int8_t, int16_t, int32_t, int64_t, uint8_t, uint16_t,
                               uint32_t, uint64_t>;
TYPED_TEST_SUITE(TypedFitness, Types);

TYPED_TEST(TypedFitness, TablesAreTheFloat64CopysByteForByte) {
  const std::vector<TypeParam> values = framed_values<TypeParam>(1);
  const std::vector<double> copy = float64_copy(values);
  for (int64_t shift : {int64_t{1000}, int64_t{1} << 20}) {
    cell_table<uint32_t> typed, plain;
    ASSERT_TRUE(
        typed.build(fitness_view(values.data()), kRows * kColumns, kColumns, shift, 3).is_ok());
    ASSERT_TRUE(plain.build(copy.data(), kRows * kColumns, kColumns, shift, 3).is_ok());
    EXPECT_EQ(std::memcmp(typed.data(), plain.data(),
                          sizeof(cell_ends<uint32_t>) * static_cast<std::size_t>(kRows * kColumns)),
              0)
        << "shift " << shift;
  }
}

TYPED_TEST(TypedFitness, VisitsAndWalksAreTheFloat64CopysForASeed) {
  const std::vector<TypeParam> values = framed_values<TypeParam>(2);
  const std::vector<double> copy = float64_copy(values);
  const std::vector<start_position> starts = starts_inside(40);
  const density_study typed =
      walk_study(study_of(fitness_view(values.data()), {kRows, kColumns}, starts), 3000, 999, 17);
  const density_study plain =
      walk_study(study_of(copy.data(), {kRows, kColumns}, starts), 3000, 999, 17);
  std::vector<uint64_t> typed_visits(values.size(), 5), plain_visits(values.size(), 9);
  ASSERT_TRUE(count_visits(typed, {}, typed_visits.data()).is_ok());
  ASSERT_TRUE(count_visits(plain, {}, plain_visits.data()).is_ok());
  EXPECT_EQ(typed_visits, plain_visits);

  visit_counts compact;
  ASSERT_TRUE(compact.allocate(kRows * kColumns).is_ok());
  ASSERT_TRUE(count_visits(typed, {}, &compact).is_ok());
  for (int64_t i = 0; i < kRows * kColumns; ++i) {
    ASSERT_EQ(compact.count_at(i), plain_visits[static_cast<std::size_t>(i)]) << "cell " << i;
  }

  std::vector<int32_t> typed_walk(40 * 3000 * 2), plain_walk(40 * 3000 * 2);
  ASSERT_TRUE(record_walks(typed, {}, typed_walk.data()).is_ok());
  ASSERT_TRUE(record_walks(plain, {}, plain_walk.data()).is_ok());
  EXPECT_EQ(typed_walk, plain_walk);
}

TYPED_TEST(TypedFitness, RefusalsHaveTheFloat64CopysWords) {
  std::vector<TypeParam> values = framed_values<TypeParam>(3);
  // A non-zero value on the right border of row 5.
  values[static_cast<std::size_t>(4 * kColumns + kColumns - 1)] = static_cast<TypeParam>(
      std::is_floating_point_v<TypeParam> ? static_cast<TypeParam>(0.1) : TypeParam{7});
  const std::vector<double> copy = float64_copy(values);
  const std::vector<start_position> starts = starts_inside(3);
  density_study typed =
      walk_study(study_of(fitness_view(values.data()), {kRows, kColumns}, starts), 10, 100, 1);
  density_study plain = walk_study(study_of(copy.data(), {kRows, kColumns}, starts), 10, 100, 1);
  typed.fitness_name = plain.fitness_name = "m.txt";
  const Status typed_status = check_study(typed);
  ASSERT_FALSE(typed_status.is_ok());
  EXPECT_EQ(typed_status.message(), check_study(plain).message());
  EXPECT_NE(typed_status.message().find("m.txt line 5 field 31"), std::string::npos)
      << typed_status.message();
}

// A view with no values is refused as a missing float64 array is.
TEST(TypedFitnessView, MissingValuesAreRefused) {
  const std::vector<start_position> starts = starts_inside(1);
  const density_study study = walk_study(
      study_of(fitness_view(static_cast<const float*>(nullptr)), {3, 3}, starts), 1, 10, 1);
  EXPECT_EQ(check_study(study).message(), "no fitness values");
}

}  // namespace
