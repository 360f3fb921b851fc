// The exact engine on landscapes read in place in their own element type:
// float32 and integer values give the same expected visits and final
// points, bit for bit, as their float64 copy.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "exact/exact_engine.h"
#include "grid/fitness_values.h"

namespace {

constexpr int64_t kRows = 19, kColumns = 27;

// Fills only the interior and leaves the frame at zero, keeps a float64 copy of each value, runs
// the engine once on each array with the same settings, and compares the two pairs of outputs.
template <class T>
void expect_same_as_float64_copy(uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<T> values(static_cast<std::size_t>(kRows * kColumns), T{0});
  std::vector<double> copy(values.size(), 0.0);
  for (int64_t x = 1; x + 1 < kRows; ++x) {
    for (int64_t y = 1; y + 1 < kColumns; ++y) {
      const auto i = static_cast<std::size_t>(x * kColumns + y);
      // Integers stay in 0 to 99, so even int8_t holds them and the float64 copy is exact; a float
      // is rounded first and then widened, which loses nothing.
      values[i] = std::is_floating_point_v<T>
                      ? static_cast<T>(std::uniform_real_distribution<double>(0, 5)(random))
                      : static_cast<T>(random() % 100);
      copy[i] = static_cast<double>(values[i]);
    }
  }
  // Point {0, 0} lies on the frame, the others inside; {16, 24} is one cell short of the
  // interior's last corner, (17, 25).
  const std::vector<start_position> starts = {{3, 4}, {10, 20}, {0, 0}, {16, 24}};
  auto run = [&](density_study study, std::vector<double>* visits, std::vector<double>* final) {
    study.num_of_move = 60;
    study.shift_size = 1000;
    study.threads = 3;
    // Both runs start from the same -1, so a cell that only one of them writes shows up as a
    // difference.
    visits->assign(values.size(), -1);
    final->assign(values.size(), -1);
    ASSERT_TRUE(propagate_exact(study, {}, visits->data(), final->data()).is_ok());
  };
  std::vector<double> typed_visits, typed_final, plain_visits, plain_final;
  run(study_of(fitness_view(values.data()), {kRows, kColumns}, starts), &typed_visits,
      &typed_final);
  run(study_of(copy.data(), {kRows, kColumns}, starts), &plain_visits, &plain_final);
  const std::size_t bytes = values.size() * sizeof(double);
  // Comparing bytes is stricter than ==, which would let 0.0 pass for -0.0.
  EXPECT_EQ(std::memcmp(typed_visits.data(), plain_visits.data(), bytes), 0);
  EXPECT_EQ(std::memcmp(typed_final.data(), plain_final.data(), bytes), 0);
}

TEST(ExactTyped, EveryElementTypeGivesItsFloat64CopysValues) {
  expect_same_as_float64_copy<float>(1);
  expect_same_as_float64_copy<int8_t>(2);
  expect_same_as_float64_copy<int16_t>(3);
  expect_same_as_float64_copy<int32_t>(4);
  expect_same_as_float64_copy<int64_t>(5);
  expect_same_as_float64_copy<uint8_t>(6);
  expect_same_as_float64_copy<uint16_t>(7);
  expect_same_as_float64_copy<uint32_t>(8);
  expect_same_as_float64_copy<uint64_t>(9);
}

}  // namespace
