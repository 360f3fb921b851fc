// The routes of a binding's density call: without mortality the plain
// engines and no deaths, with chances of 0 alone the same bytes as without,
// with chances the engines with deaths, whose outputs account for every
// point; wanting fewer outputs changes none of the others; a bad chance is
// refused before any walk in the mortality file's words.
#include "bindings/density_fates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "exact/exact_engine.h"

namespace {

// A 4 x 5 interior of varied fitness with its frame, and starts on three
// cells (one twice), `copies` times over, owning what a study points to.
struct field {
  static constexpr int64_t kRows = 6, kColumns = 7;
  std::vector<double> fitness = std::vector<double>(kRows * kColumns, 0);
  std::vector<double> chances = std::vector<double>(kRows * kColumns, 0);
  // Starts count from the first interior cell, so {3, 4} is cell (4, 5) of the framed arrays, the
  // last one inside the frame.
  std::vector<start_position> starts = {{0, 0}, {1, 3}, {1, 3}, {3, 4}};

  explicit field(int copies = 1) {
    // The first four are copied out because insert must not be given iterators into the vector it
    // is growing.
    const std::vector<start_position> one = starts;
    for (int k = 1; k < copies; ++k) starts.insert(starts.end(), one.begin(), one.end());
    // Both loops stop short of the border, which keeps the fitness 0 and chance 0 of the
    // initialisers.
    for (int64_t x = 1; x < kRows - 1; ++x) {
      for (int64_t y = 1; y < kColumns - 1; ++y) {
        // The remainder plus 1 runs from 1 to 4, so no interior cell has fitness 0: cell (1, 2)
        // has (5 + 6) % 4 = 3 and fitness 4.
        fitness[x * kColumns + y] = 1 + static_cast<double>((x * 5 + y * 3) % 4);
        // Chances are 0, 0.05 or 0.1, so cells without deaths lie among deadly ones: cell (1, 2)
        // has 3 % 3 = 0, cell (1, 1) gets 0.1.
        chances[x * kColumns + y] = 0.05 * static_cast<double>((x + y) % 3);
      }
    }
  }
  // The study is given the fitness by pointer, so the field must outlive it; each test keeps both
  // in one scope.
  density_study study() const {
    density_study s = study_of(fitness.data(), {kRows, kColumns}, starts);
    s.num_of_move = 60;
    s.shift_size = 1000;
    s.seed = 11;
    s.threads = 2;
    return s;
  }
};

constexpr std::size_t kCells = field::kRows * field::kColumns;

// The 7s stand for stale memory: a cell that a call leaves unwritten shows up when its map is
// compared or summed.
template <class T>
struct maps {
  std::vector<T> visits = std::vector<T>(kCells, T{7});
  std::vector<T> final = std::vector<T>(kCells, T{7});
  std::vector<T> deaths = std::vector<T>(kCells, T{7});
};

template <class T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
  // Sizes are compared first so that memcmp stays within both vectors; bytes are stricter than ==,
  // telling 0.0 from -0.0.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

template <class T>
T total(const std::vector<T>& v) {
  T sum{0};
  for (T x : v) sum += x;
  return sum;
}

TEST(DensityFates, WithoutMortalityThePlainEnginesAnswerAndNobodyDies) {
  const field f;
  const density_study study = f.study();
  maps<uint64_t> sampled, plain;
  ASSERT_TRUE(sampled_density(study, {}, {}, sampled.visits.data(), sampled.final.data(),
                              sampled.deaths.data())
                  .is_ok());
  ASSERT_TRUE(count_visits(study, {}, plain.visits.data(), plain.final.data()).is_ok());
  // Equality to the last count relies on both calls drawing the same random moves from the study's
  // seed.
  EXPECT_EQ(sampled.visits, plain.visits);
  EXPECT_EQ(sampled.final, plain.final);
  // The map was filled with 7s, so zeros here show that deaths are written even when nobody can
  // die.
  EXPECT_EQ(sampled.deaths, std::vector<uint64_t>(kCells, 0));

  maps<double> expected, propagated;
  ASSERT_TRUE(expected_density(study, {}, {}, expected.visits.data(), expected.final.data(),
                               expected.deaths.data())
                  .is_ok());
  ASSERT_TRUE(
      propagate_exact(study, {}, propagated.visits.data(), propagated.final.data()).is_ok());
  EXPECT_TRUE(same_bytes(expected.visits, propagated.visits));
  EXPECT_TRUE(same_bytes(expected.final, propagated.final));
  EXPECT_EQ(expected.deaths, std::vector<double>(kCells, 0));
}

TEST(DensityFates, ChancesOfZeroGiveTheBytesOfNoMortality) {
  const field f;
  const density_study study = f.study();
  const std::vector<double> zeros(kCells, 0);
  // This layer is present but all zeros, unlike the {} below; it points into zeros, which has to
  // live through the calls.
  const density_mortality none{zeros.data(), "mortality"};
  maps<uint64_t> with, without;
  ASSERT_TRUE(
      sampled_density(study, none, {}, with.visits.data(), with.final.data(), with.deaths.data())
          .is_ok());
  ASSERT_TRUE(sampled_density(study, {}, {}, without.visits.data(), without.final.data(),
                              without.deaths.data())
                  .is_ok());
  // Both calls share a seed, so a zero chance that disturbed the random moves would be likely to
  // shift these counts.
  EXPECT_EQ(with.visits, without.visits);
  EXPECT_EQ(with.final, without.final);
  EXPECT_EQ(with.deaths, without.deaths);
  maps<double> exact_with, exact_without;
  ASSERT_TRUE(expected_density(study, none, {}, exact_with.visits.data(), exact_with.final.data(),
                               exact_with.deaths.data())
                  .is_ok());
  ASSERT_TRUE(expected_density(study, {}, {}, exact_without.visits.data(),
                               exact_without.final.data(), exact_without.deaths.data())
                  .is_ok());
  EXPECT_TRUE(same_bytes(exact_with.visits, exact_without.visits));
  EXPECT_TRUE(same_bytes(exact_with.final, exact_without.final));
  EXPECT_TRUE(same_bytes(exact_with.deaths, exact_without.deaths));
}

TEST(DensityFates, WithChancesTheDeadAndTheLivingAreEveryPoint) {
  const field f(100);  // each start a hundred times
  const density_study study = f.study();
  const density_mortality chances{f.chances.data(), "mortality"};
  maps<uint64_t> sampled;
  ASSERT_TRUE(sampled_density(study, chances, {}, sampled.visits.data(), sampled.final.data(),
                              sampled.deaths.data())
                  .is_ok());
  // Each of the 4 x 100 points ends once, alive in final or dead in deaths, and whole counts add
  // up exactly.
  EXPECT_EQ(total(sampled.final) + total(sampled.deaths), 400u);
  EXPECT_GT(total(sampled.deaths), 0u);
  // A point that lives through has 61 positions, its start and 60 moves, so 400 of them make 24400
  // visits; deaths on the way must bring the total below that.
  EXPECT_LT(total(sampled.visits), 400u * 61);
  maps<double> expected;
  ASSERT_TRUE(expected_density(study, chances, {}, expected.visits.data(), expected.final.data(),
                               expected.deaths.data())
                  .is_ok());
  // Expected numbers are sums of fractions, so the 400 is met up to rounding.
  EXPECT_NEAR(total(expected.final) + total(expected.deaths), 400, 1e-9);
  EXPECT_GT(total(expected.deaths), 0);
  for (std::size_t i = 0; i < kCells; ++i) {
    // Nobody dies where the chance is 0.
    if (f.chances[i] == 0) {
      EXPECT_EQ(expected.deaths[i], 0) << i;
    }
  }
  // Fewer outputs wanted: the same visits, to the bit.
  for (const bool exact : {false, true}) {
    // Each branch takes fresh maps, still full of 7s, and passes null for the final positions and
    // the deaths.
    if (exact) {
      maps<double> alone;
      ASSERT_TRUE(
          expected_density(study, chances, {}, alone.visits.data(), nullptr, nullptr).is_ok());
      EXPECT_TRUE(same_bytes(alone.visits, expected.visits));
    } else {
      maps<uint64_t> alone;
      ASSERT_TRUE(
          sampled_density(study, chances, {}, alone.visits.data(), nullptr, nullptr).is_ok());
      EXPECT_EQ(alone.visits, sampled.visits);
    }
  }
}

TEST(DensityFates, ABadChanceIsRefusedInTheMortalityFilesWords) {
  const field f;
  const density_study study = f.study();
  const struct {
    double value;
    const char* text;
  } cases[] = {{1.5, "\"1.5\""}, {-0.25, "\"-0.25\""}, {std::nan(""), "\"nan\""}};
  for (const auto& bad : cases) {
    std::vector<double> chances = f.chances;
    chances[2 * field::kColumns + 3] = bad.value;
    const density_mortality mortality{chances.data(), "m"};
    const std::string words =
        std::string("m line 3 field 4: ") + bad.text + " is not a chance: chances lie in [0, 1]";
    EXPECT_EQ(check_density_call(study, mortality).message(), words);
    maps<uint64_t> sampled;
    EXPECT_EQ(
        sampled_density(study, mortality, {}, sampled.visits.data(), nullptr, nullptr).message(),
        words);
    maps<double> expected;
    EXPECT_EQ(
        expected_density(study, mortality, {}, expected.visits.data(), nullptr, nullptr).message(),
        words);
  }
  EXPECT_TRUE(check_density_call(study, {}).is_ok());
  // The field's chances are all in range, so this refusal comes from the shift_size of 0: the
  // check covers the study as well as the layer.
  density_study frozen = study;
  frozen.shift_size = 0;
  EXPECT_FALSE(check_density_call(frozen, {f.chances.data(), "m"}).is_ok());
}

}  // namespace
