/*
 * Checks that every form of the slot lookup gives the direction that the rule puts in a slot.
 * slot_count is tested alone first; then small tables are written out entry by entry and compared
 * at every slot with the running-sum table and the one-pass draws. Shift sizes too large to write
 * out are modelled as runs with 128-bit ends and probed only around the run boundaries. The cells
 * are built directly from nine probabilities, so no landscape or step law is involved.
 */
#include "movement/shift_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "grid/grid.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Fills the probability fields through a pointer to fitness, which relies on the nine of them
// following it as doubles in direction order: p[0] lands in p_top, p[8] in p_leftBottom. Pass at
// most nine values; with fewer, the remaining fields stay as dot_t's default construction leaves
// them.
dot_t cell_with(const std::vector<double>& p) {
  dot_t cell;
  double* fields = &cell.fitness;
  for (std::size_t k = 0; k < p.size(); ++k) fields[k + 1] = p[k];
  return cell;
}

TEST(SlotCount, RoundsTheProductAndTheHalfSeparately) {
  struct slot_case {
    double p, a;
    int64_t count;  // -1: any negative count
  };
  // In the row with a = 3 the exact product 4503599627370496.5 lies halfway between two doubles
  // and rounds to the even one, ...496. Adding 0.5 is again a tie and gives ...496, where a single
  // rounding of the exact sum would give ...497.
  const slot_case cases[] = {
      {0.25, 10, 3},  // 2.5 + 0.5
      {0.5, 10, 5},   // 5.5 truncates
      {1.0 / 9, 10, 1},
      {0.5, 1, 1},
      // 0.5 - 2^-54 plus 0.5 rounds (ties to even) to 1; fused it would be
      // just below 1 and truncate to 0.
      {std::nextafter(0.5, 0.0), 1, 1},
      {std::nextafter(0.25, 0.0), 2, 1},
      {0.4999, 1, 0},
      // The product rounds first: fused with the addition these would be
      // one more and one less.
      {0.9014274576114836, 6004799503160661.0, 5412891149600814},
      {0.8272897005970792, 6755399441055749.0, 5588672381004688},
      {1501199875790165.5, 3, 4503599627370496},
      {0, 1000, 0},
      {-0.0, 1000, 0},
      {-0.3, 1, 0},  // trunc(0.2)
      {-0.7, 1, 0},  // trunc(-0.2) is zero
      {-2, 1, -1},   // trunc(-1.5)
      {kNan, 10, -1},
      {kInf, 10, -1},
      {-kInf, 10, -1},
      {0, kInf, -1},  // 0 * inf is NaN
      {1e300, 1e10, -1},
      {1, 9223372036854775807.0, -1},  // 2^63 does not fit
      {0.5, 9223372036854775807.0, int64_t{1} << 62},
      {-1, 9223372036854775807.0, -1},  // -2^63 + 0.5 rounds to -2^63, which fits
  };
  for (const slot_case& c : cases) {
    const int64_t got = slot_count(c.p, c.a);
    // A negative result that fits is returned as it is, so the sign is checked rather than the
    // value: the last case gives -2^63, not -1.
    if (c.count == -1) {
      EXPECT_LT(got, 0) << c.p << " x " << c.a;
    } else {
      EXPECT_EQ(got, c.count) << c.p << " x " << c.a;
    }
  }
}

// The table as the rule states it: direction 1 n_1 times, then 2 n_2
// times, ..., cut to shift_size entries, padded with 5.
std::vector<int> literal_table(const dot_t& cell, int64_t shift_size) {
  std::vector<int> table;
  const double a = static_cast<double>(shift_size);
  for (int d = 1; d <= 9; ++d) {
    const double product = direction_probability(cell, d) * a;
    const double rounded = product + 0.5;
    int64_t count = -1;
    // The range is checked before the cast because converting NaN or an out-of-range double to
    // int64_t is undefined. Such a count stays -1 and the loop below adds nothing.
    if (!std::isnan(rounded) && rounded >= -0x1p63 && rounded < 0x1p63) {
      count = static_cast<int64_t>(std::trunc(rounded));
    }
    // The size test also bounds the work: a count far beyond shift_size stops as soon as the table
    // is full.
    for (int64_t k = 0; k < count && static_cast<int64_t>(table.size()) < shift_size; ++k) {
      table.push_back(d);
    }
  }
  while (static_cast<int64_t>(table.size()) < shift_size) table.push_back(kStay);
  return table;
}

// The cell's nine probabilities as the step law hands them out.
move_chances chances_of(const dot_t& cell) {
  return move_chances{{cell.p_top, cell.p_bottom, cell.p_left, cell.p_right, cell.p_stay,
                       cell.p_rightTop, cell.p_leftTop, cell.p_rightBottom, cell.p_leftBottom}};
}

// The ASSERT macros return from this function only, so a caller that loops must test
// HasFatalFailure itself.
void expect_matches_literal(const dot_t& cell, int64_t shift_size, const char* what) {
  const std::vector<int> literal = literal_table(cell, shift_size);
  const shift_table table = build_shift_table(cell, shift_size);
  const move_chances chances = chances_of(cell);
  const shift_table of_chances = build_shift_table(chances, shift_size);
  ASSERT_TRUE(std::equal(std::begin(table.ends), std::end(table.ends), std::begin(of_chances.ends)))
      << what << ", shift_size " << shift_size << " (table of move_chances)";
  for (int64_t r = 0; r < shift_size; ++r) {
    ASSERT_EQ(direction_of_draw(chances, shift_size, r), literal[static_cast<std::size_t>(r)])
        << what << ", shift_size " << shift_size << ", slot " << r << " (draw on move_chances)";
    ASSERT_EQ(direction_of_slot(table, r), literal[static_cast<std::size_t>(r)])
        << what << ", shift_size " << shift_size << ", slot " << r;
    ASSERT_EQ(direction_of_draw(cell, shift_size, r), literal[static_cast<std::size_t>(r)])
        << what << ", shift_size " << shift_size << ", slot " << r << " (one draw)";
    ASSERT_EQ(chained_direction_of_draw(cell, shift_size, r), literal[static_cast<std::size_t>(r)])
        << what << ", shift_size " << shift_size << ", slot " << r << " (chained)";
  }
}

TEST(ShiftTable, EdgeCasesOfTheRule) {
  // Counts 3, 3 and 5 make 11 entries: the last stay is cut.
  dot_t quarters = cell_with({0.25, 0.25, 0, 0, 0.5, 0, 0, 0, 0});
  // The counts 3, 3, 0, 0, 5 give the ends 3, 6, 6, 6 and 10 (11 clipped). Slot 6 passes the first
  // four ends and so falls to direction 5; directions 3 and 4, whose ends repeat the 6, are never
  // chosen.
  const shift_table table = build_shift_table(quarters, 10);
  std::vector<int> slots;
  for (int64_t r = 0; r < 10; ++r) slots.push_back(direction_of_slot(table, r));
  EXPECT_EQ(slots, (std::vector<int>{1, 1, 1, 2, 2, 2, 5, 5, 5, 5}));

  // Nine counts of 1 and one padding stay.
  const shift_table ninths = build_shift_table(cell_with(std::vector<double>(9, 1.0 / 9)), 10);
  slots.clear();
  for (int64_t r = 0; r < 10; ++r) slots.push_back(direction_of_slot(ninths, r));
  EXPECT_EQ(slots, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 5}));

  // shift_size 1: the first direction with a positive count, or a stay.
  EXPECT_EQ(direction_of_slot(build_shift_table(cell_with({0, 0, 0.5, 0.5}), 1), 0), kLeft);
  // 0.4 + 0.5 truncates to 0 and 0.6 + 0.5 to 1, so direction 4 takes the only slot.
  EXPECT_EQ(direction_of_slot(build_shift_table(cell_with({0, 0.4, 0, 0.6}), 1), 0), kRight);
  EXPECT_EQ(direction_of_slot(build_shift_table(cell_with({0.4, 0.4, 0.2}), 1), 0), kStay);
  EXPECT_EQ(direction_of_slot(build_shift_table(cell_with({kNan, -1, 0.1}), 1), 0), kStay);
}

TEST(ShiftTable, MatchesTheLiteralTableOnRandomAndAdversarialCells) {
  std::mt19937_64 rng(20240611);
  const double specials[] = {0,      -0.0,   0.5,   std::nextafter(0.5, 0.0),
                             1,      1.5,    -0.5,  -3,
                             kNan,   kInf,   -kInf, 1e300,
                             -1e300, 1e-300, 0.1,   0.05};
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> pick(0, 4);
  std::uniform_int_distribution<std::size_t> special(0, std::size(specials) - 1);
  for (int trial = 0; trial < 3000; ++trial) {
    std::vector<double> p(9);
    double total = 0;
    for (double& value : p) {
      switch (pick(rng)) {
        case 0: value = 0; break;
        case 1: value = specials[special(rng)]; break;
        case 2: value = unit(rng) * 3 - 1; break;
        default: value = unit(rng); break;
      }
      // Only finite positive values enter the total, so a NaN or an infinity in the cell does not
      // spoil the scaling of the others.
      if (std::isfinite(value) && value > 0) total += value;
    }
    // Half the cells normalised like real probabilities, the rest raw, so
    // that both near-exact sums and counts far beyond shift_size occur.
    if (trial % 2 == 0 && total > 0) {
      for (double& value : p) value /= total;
    }
    // Sizes 1 to 64 lie below kNarrowShiftLimit, so direction_of_draw takes its narrow form here.
    const int64_t shift_size = 1 + trial % 64;
    expect_matches_literal(cell_with(p), shift_size, "random cell");
    if (HasFatalFailure()) return;
  }
}

// For shift sizes too large for a literal table: the same table as runs,
// with sums in 128 bits, checked at every run boundary.
TEST(ShiftTable, HugeShiftSizesClipWithoutOverflow) {
  const std::vector<std::vector<double>> cells = {
      {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5},
      {1, 1, 1, 1, 1, 1, 1, 1, 1},
      {0.25, 0.25, 0, 0, 0.25, 0, 0, 0, 0.125},
      {0.4999999, 0.4999999, 0, 0, 0, 0, 0, 0, 0},
      {1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9},
      {kNan, 1e300, -1, kInf, 0.25, -kInf, 3, 1e-300, 0.5},
  };
  // The sizes on both sides of kNarrowShiftLimit exercise the narrow and the wide draw. kMax
  // becomes 2^63 as a double, so a probability of 1 then has a count that does not fit and adds no
  // slots.
  for (int64_t shift_size : {kMax, kMax - 1, int64_t{1} << 62, (int64_t{1} << 62) + 1,
                             int64_t{3} << 61, int64_t{1000000007}, kNarrowShiftLimit,
                             kNarrowShiftLimit + 1, kNarrowShiftLimit - 1, int64_t{INT32_MAX}}) {
    for (const auto& p : cells) {
      const dot_t cell = cell_with(p);
      const shift_table table = build_shift_table(cell, shift_size);
      __extension__ typedef __int128 i128;
      i128 end = 0;
      std::vector<int64_t> probes = {0, shift_size - 1};
      struct run {
        int d;
        i128 begin, end;
      };
      std::vector<run> runs;
      for (int d = 1; d <= 9; ++d) {
        // The counts come from slot_count itself, so this test covers the summing, clipping and
        // lookup, not the rounding.
        const int64_t count =
            slot_count(direction_probability(cell, d), static_cast<double>(shift_size));
        const i128 begin = end;
        if (count > 0) end += count;
        runs.push_back({d, begin, end});
      }
      auto literal_at = [&](int64_t r) {
        // The runs are not clipped: r is below shift_size, so whatever lies past it is never asked
        // for. An empty run has begin equal to end and matches no slot.
        for (const run& x : runs) {
          if (r >= x.begin && r < x.end) return x.d;
        }
        return static_cast<int>(kStay);
      };
      for (const run& x : runs) {
        // These are the slots on either side of both ends of the run, where an end that is off by
        // one would show.
        for (i128 edge : {x.begin - 1, x.begin, x.end - 1, x.end}) {
          if (edge >= 0 && edge < shift_size) probes.push_back(static_cast<int64_t>(edge));
        }
      }
      for (int64_t r : probes) {
        EXPECT_EQ(direction_of_slot(table, r), literal_at(r))
            << "shift_size " << shift_size << " slot " << r << " p[0] " << p[0];
        EXPECT_EQ(direction_of_draw(cell, shift_size, r), literal_at(r))
            << "shift_size " << shift_size << " slot " << r << " p[0] " << p[0] << " (one draw)";
        // The chained form adds its counts without clipping, and two counts of 2^62 would already
        // overflow its 64-bit sum.
        if (shift_size <= kNarrowShiftLimit) {
          EXPECT_EQ(chained_direction_of_draw(cell, shift_size, r), literal_at(r))
              << "shift_size " << shift_size << " slot " << r << " p[0] " << p[0] << " (chained)";
        }
      }
      for (int k = 0; k < 9; ++k) {
        EXPECT_GE(table.ends[k], 0);
        EXPECT_LE(table.ends[k], shift_size);
      }
    }
  }
}

}  // namespace
