// The exact propagation with mortality: with no deaths it is
// propagate_exact byte for byte; with deaths it meets the law propagated
// here cell by cell from the literal tables, keeps every point (alive or
// dead), is byte for byte a plain propagation written here a move at a time
// (whatever the tiles, the moves a pass and the threads), and gives the
// same bytes on any number of threads.
#include "exact/exact_fates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "engine/cell_tables.h"
#include "exact/exact_engine.h"
#include "exact/exact_tuning.h"
#include "movement/shift_table.h"
#include "movement/step_law.h"

namespace {

using ::testing::HasSubstr;

// Runs the propagation with deaths on small framed grids and compares it with two laws written out
// below. One, move_at_a_time, repeats the engine's order of operations and must match exactly; the
// other pushes mass out of each cell slot by slot and must agree within 1e-12. A field owns the
// fitness, chances and starts that its studies are made from, so it has to outlive them. The
// engine's knobs are global, and the test that varies them sets them through a scoped object
// around each run.
struct field {
  int64_t rows = 0, columns = 0;
  std::vector<double> fitness, mortality;
  std::vector<start_position> starts;
  std::size_t cells() const { return static_cast<std::size_t>(rows * columns); }
  density_study study(int64_t moves, int64_t shift) const {
    density_study s = study_of(fitness.data(), {rows, columns}, starts);
    s.num_of_move = moves;
    s.shift_size = shift;
    return s;
  }
};

// A square of side x side cells inside a frame one cell wide, whose fitness and chances stay 0.
// Inside, the chance is 0, 1 or 2 times `chance`: cell (1, 1) gives 3 % 3 = 0, (2, 1) gives 4 % 3
// = 1 and (1, 2) gives 5 % 3 = 2. So `chance` may be at most 0.5, or the propagation would refuse
// the field.
field test_field(int64_t side, double chance) {
  field f;
  f.rows = f.columns = side + 2;
  f.fitness.assign(f.cells(), 0);
  f.mortality.assign(f.cells(), 0);
  for (int64_t x = 1; x <= side; ++x) {
    for (int64_t y = 1; y <= side; ++y) {
      const auto c = static_cast<std::size_t>(x * f.columns + y);
      // A zero cell inside as well: its mass stays, and may die there.
      f.fitness[c] = (x == 3 && y == 4) ? 0 : 1 + static_cast<double>((x * 5 + y * 3) % 7);
      f.mortality[c] = chance * static_cast<double>((x + 2 * y) % 3);
    }
  }
  // Starts count from the first cell inside the frame, so {0, 0} is cell (1, 1) and {-1, 1} is row
  // 0, column 2. The repeated {2, 3} puts a mass of 2 on cell (3, 4), the zero cell, where it
  // stays and dies at twice `chance` a move.
  f.starts = {{0, 0}, {2, 3}, {side - 1, side - 1}, {2, 3}, {-1, 1}};  // one on the frame
  return f;
}

struct exact_out {
  std::vector<double> visits, final_distribution, deaths;
};

exact_out fates_of(const field& f, const density_study& study) {
  exact_out out;
  // Filled with 9 rather than 0, so a result that was added to the array instead of written over
  // it, or a cell left unwritten, shows up.
  out.visits.assign(f.cells(), 9);
  out.final_distribution.assign(f.cells(), 9);
  out.deaths.assign(f.cells(), 9);
  const Status status =
      propagate_exact_fates(study, f.mortality.data(), "mortality", {}, out.visits.data(),
                            out.final_distribution.data(), out.deaths.data());
  EXPECT_TRUE(status.is_ok()) << status.message();
  return out;
}

// The law a move at a time over every interior cell, in the order of
// operations the engine promises (exact/tile_pass.h): the nine inflows'
// products summed in pairs, divided by shift_size, counted, then the
// deaths taken; mass on the frame stays and dies there.
template <class End>
exact_out move_at_a_time(const field& f, const density_study& study) {
  const int64_t rows = f.rows, columns = f.columns;
  const auto cells = f.cells();
  cell_table<End> table;
  EXPECT_TRUE(table.build(f.fitness.data(), rows * columns, columns, study.shift_size, 1).is_ok());
  const cell_ends<End>* tables = table.data();
  const auto shift = static_cast<double>(study.shift_size);
  // The number of slots that cell gives to direction k + 1. The table keeps running ends for the
  // first eight directions; the ninth runs up to shift_size. With a shift of 1000 and an eighth
  // end of 890, the ninth has 110 slots. The shifts used here are at most 2^40, so ends and
  // differences are exact in a double.
  const auto slots = [&](int64_t cell, int k) {
    const double end = k < 8 ? static_cast<double>(tables[cell].end[k]) : shift;
    const double begin = k > 0 ? static_cast<double>(tables[cell].end[k - 1]) : 0;
    return end - begin;
  };
  std::vector<double> in(cells, 0), out(cells, 0);
  for (const start_position& s : f.starts)
    in[static_cast<std::size_t>((s.x + 1) * columns + s.y + 1)] += 1;
  exact_out got;
  // The starting points count as visits before any move, and none of them dies there. The case
  // with 0 moves compares just this state.
  got.visits = in;
  got.deaths.assign(cells, 0);
  for (int64_t m = 1; m <= study.num_of_move; ++m) {
    for (int64_t r = 0; r < rows; ++r) {
      for (int64_t c = 0; c < columns; ++c) {
        const int64_t j = r * columns + c;
        double value = in[static_cast<std::size_t>(j)];
        // Cells on the frame keep their own mass and sum no inflow. The check also guards the
        // reads below: from the frame, j minus an offset could leave the array or land in another
        // row.
        if (r != 0 && c != 0 && r != rows - 1 && c != columns - 1) {
          double t[9];
          for (int k = 0; k < 9; ++k) {
            // Mass arriving by direction k + 1 comes from the cell one step back against it, and
            // is shared out by that cell's table, not by the table of j.
            const int64_t from = j - direction_offset(k + 1, columns);
            t[k] = in[static_cast<std::size_t>(from)] * slots(from, k);
          }
          // The grouping matters because floating-point addition is not associative: (0.1 + 0.2) +
          // 0.3 and 0.1 + (0.2 + 0.3) differ in the last bit. Dividing once, after the sum, is
          // part of the same order; dividing each product first would round differently and break
          // the exact comparison.
          const double sides = (t[0] + t[1]) + (t[2] + t[3]);
          const double rest = (t[4] + t[5]) + (t[6] + t[7]);
          value = ((sides + rest) + t[8]) / shift;
        }
        const auto i = static_cast<std::size_t>(j);
        got.visits[i] += value;
        const double dead = value * f.mortality[i];
        got.deaths[i] += dead;
        // Subtracts the rounded deaths instead of multiplying by 1 - p, which can round to another
        // value.
        out[i] = value - dead;
      }
    }
    // Every cell of `out` is written on each move, so the old array can be reused without clearing
    // it.
    in.swap(out);
  }
  got.final_distribution = in;
  return got;
}

// Picks the table width from the shift, since the ends have to fit: 70000 is too large for 16 bits
// and 2^40 for 32. The 64-bit case leaves the switch so that every path returns a value.
exact_out move_at_a_time(const field& f, const density_study& study) {
  switch (end_width_for(study.shift_size)) {
    case end_width::k16: return move_at_a_time<uint16_t>(f, study);
    case end_width::k32: return move_at_a_time<uint32_t>(f, study);
    case end_width::k64: break;
  }
  return move_at_a_time<uint64_t>(f, study);
}

// The engine's knobs for one case, put back after it.
class tuned {
 public:
  // Changes settings shared by the whole process, so the object must live until the run it is
  // meant for has finished.
  tuned(int moves_per_pass, int64_t tile_rows, int64_t tile_columns, bool avx2) {
    exact_tuning& t = exact_engine_tuning();
    t.moves_per_pass = moves_per_pass;
    t.tile_rows = tile_rows;
    t.tile_columns = tile_columns;
    t.avx2 = avx2;
    t.calling_thread_work = 0;  // the pool's threads, even on small fields
  }
  // Goes back to the default tuning, not to the values found by the constructor, so these objects
  // must not be nested: the inner one would wipe out the outer one's settings.
  ~tuned() { exact_engine_tuning() = exact_tuning{}; }
  tuned(const tuned&) = delete;
  tuned& operator=(const tuned&) = delete;
};

TEST(ExactFates, TiledPassesAreTheMoveAtATimeLawByteForByte) {
  struct tiling {
    int moves_per_pass;
    int64_t tile_rows, tile_columns;
    bool avx2;
  };
  const tiling tilings[] = {
      {0, 0, 0, true}, {1, 0, 0, true}, {3, 5, 7, true}, {16, 4, 9, false}, {5, 13, 3, true}};
  struct case_of {
    int64_t side;
    double chance;
    int64_t moves, shift, threads;
  };
  // The 37 moves do not divide evenly by 3, 16 or 5 moves a pass; they leave 1, 5 and 2 over. The
  // shifts need tables of different widths, with 65535 the largest value 16 bits can hold. A
  // chance of 0.5 doubles to exactly 1 on a third of the inner cells.
  const case_of cases[] = {
      {9, 0.03, 37, 1000, 1},  {9, 0.3, 20, 70000, 3},  {12, 0.05, 25, int64_t{1} << 40, 2},
      {40, 0.01, 50, 1000, 4}, {40, 0.5, 33, 65535, 5}, {9, 0.03, 0, 1000, 2}};
  for (const case_of& k : cases) {
    field f = test_field(k.side, k.chance);
    // Chances of 1 and of 0 beside, and on the frame under a start.
    f.mortality[static_cast<std::size_t>(4 * f.columns + 2)] = 1;
    f.mortality[static_cast<std::size_t>(2)] = k.chance;  // the start at (-1, 1)
    density_study study = f.study(k.moves, k.shift);
    study.threads = k.threads;
    // Worked out once per case, as the plain law does not depend on tiles or threads; every tiling
    // must then reproduce it.
    const exact_out want = move_at_a_time(f, study);
    for (const tiling& t : tilings) {
      const tuned knobs(t.moves_per_pass, t.tile_rows, t.tile_columns, t.avx2);
      const exact_out got = fates_of(f, study);
      const std::string which = std::to_string(k.side) + " " + std::to_string(k.shift) + " " +
                                std::to_string(t.moves_per_pass) + "/" +
                                std::to_string(t.tile_rows) + "x" + std::to_string(t.tile_columns);
      EXPECT_EQ(got.visits, want.visits) << which;
      EXPECT_EQ(got.deaths, want.deaths) << which;
      EXPECT_EQ(got.final_distribution, want.final_distribution) << which;
    }
  }
}

// Leaving out the deaths array must change nothing else: the dying mass still has to leave the
// distribution.
TEST(ExactFates, DeathsAreOptional) {
  const field f = test_field(20, 0.04);
  const density_study study = f.study(30, 1000);
  const exact_out with = fates_of(f, study);
  std::vector<double> visits(f.cells()), final_distribution(f.cells());
  ASSERT_TRUE(propagate_exact_fates(study, f.mortality.data(), "m", {}, visits.data(),
                                    final_distribution.data(), nullptr)
                  .is_ok());
  EXPECT_EQ(visits, with.visits);
  EXPECT_EQ(final_distribution, with.final_distribution);
}

// Exact equality can be asked because a chance of 0 gives deaths of 0, and value - 0 is the value
// itself, with no rounding.
TEST(ExactFates, WithoutDeathsItIsTheExactEngine) {
  for (const int64_t shift : {int64_t{1000}, int64_t{70000}, int64_t{1} << 40}) {
    field f = test_field(9, 0);
    const density_study study = f.study(37, shift);
    std::vector<double> visits(f.cells()), final_distribution(f.cells());
    ASSERT_TRUE(propagate_exact(study, {}, visits.data(), final_distribution.data()).is_ok());
    const exact_out got = fates_of(f, study);
    EXPECT_EQ(got.visits, visits) << shift;
    EXPECT_EQ(got.final_distribution, final_distribution) << shift;
    EXPECT_EQ(got.deaths, std::vector<double>(f.cells(), 0)) << shift;
  }
}

TEST(ExactFates, TypedFitnessPropagatesAsItsDoubles) {
  const field f = test_field(7, 0.02);
  const exact_out one = fates_of(f, f.study(20, 1000));
  // The fitness values are whole numbers from 0 to 7, which a float holds exactly, so both studies
  // see the same doubles. A value such as 0.1 would change on its way through float and the
  // results could differ.
  const std::vector<float> floats(f.fitness.begin(), f.fitness.end());
  density_study typed = study_of(fitness_view(floats.data()), {f.rows, f.columns}, f.starts);
  typed.num_of_move = 20;
  typed.shift_size = 1000;
  const exact_out got = fates_of(f, typed);
  EXPECT_EQ(got.visits, one.visits);
  EXPECT_EQ(got.deaths, one.deaths);
}

TEST(ExactFates, DeathsMeetTheLawAndEveryPointIsAliveOrDead) {
  const field f = test_field(8, 0.03);
  const int64_t moves = 25, shift = 1000;
  const exact_out got = fates_of(f, f.study(moves, shift));
  // The law from the literal tables.
  std::vector<double> mass(f.cells(), 0), visits(f.cells(), 0), deaths(f.cells(), 0);
  for (const start_position& s : f.starts)
    mass[static_cast<std::size_t>((s.x + 1) * f.columns + s.y + 1)] += 1;
  visits = mass;
  for (int64_t m = 1; m <= moves; ++m) {
    std::vector<double> next(f.cells(), 0);
    for (std::size_t c = 0; c < f.cells(); ++c) {
      if (mass[c] == 0) continue;
      // Covers the start on the frame as well as the zero cell inside: all their mass stays, and
      // still meets its chance of death below.
      if (f.fitness[c] == 0) {
        next[c] += mass[c];
        continue;
      }
      const shift_table table = build_shift_table(
          cell_chances(f.fitness.data(), 1, static_cast<int64_t>(c), f.columns), shift);
      std::vector<int64_t> counts(kDirections, 0);
      // Looks up the direction of every slot one by one instead of reading the running ends, so
      // the counts do not rest on the compact tables that move_at_a_time uses. Directions start at
      // 1, hence the - 1.
      for (int64_t r = 0; r < shift; ++r) ++counts[direction_of_slot(table, r) - 1];
      for (int d = 1; d <= kDirections; ++d) {
        next[static_cast<std::size_t>(static_cast<int64_t>(c) + direction_offset(d, f.columns))] +=
            mass[c] * static_cast<double>(counts[d - 1]) / static_cast<double>(shift);
      }
    }
    for (std::size_t c = 0; c < f.cells(); ++c) {
      visits[c] += next[c];
      deaths[c] += next[c] * f.mortality[c];
      // Deaths are taken from the mass after the whole move has been summed. The factor 1 - p
      // rounds differently from subtracting the deaths, one reason the comparisons below allow
      // 1e-12.
      next[c] *= 1 - f.mortality[c];
    }
    mass.swap(next);
  }
  for (std::size_t c = 0; c < f.cells(); ++c) {
    EXPECT_NEAR(got.visits[c], visits[c], 1e-12) << c;
    EXPECT_NEAR(got.deaths[c], deaths[c], 1e-12) << c;
    EXPECT_NEAR(got.final_distribution[c], mass[c], 1e-12) << c;
  }
  const double alive =
      std::accumulate(got.final_distribution.begin(), got.final_distribution.end(), 0.0);
  const double dead = std::accumulate(got.deaths.begin(), got.deaths.end(), 0.0);
  EXPECT_NEAR(alive + dead, static_cast<double>(f.starts.size()), 1e-12);
  // Keeps the balance above from passing with hardly any deaths. The mass of 2 on the zero cell
  // alone loses 2 x (1 - 0.94^25), about 1.57, over the 25 moves.
  EXPECT_GT(dead, 0.1);
}

// Each of the 5 points is counted where it starts and once more where its first move ends, the one
// on the frame included, so the visits come to 10. Value minus value x 1 is exactly 0, which
// allows the exact check on the distribution.
TEST(ExactFates, CertainDeathTakesEveryPointOnItsFirstMove) {
  field f = test_field(6, 0);
  f.mortality.assign(f.cells(), 1);
  const exact_out got = fates_of(f, f.study(10, 1000));
  EXPECT_EQ(got.final_distribution, std::vector<double>(f.cells(), 0));
  const double dead = std::accumulate(got.deaths.begin(), got.deaths.end(), 0.0);
  const double visited = std::accumulate(got.visits.begin(), got.visits.end(), 0.0);
  EXPECT_NEAR(dead, static_cast<double>(f.starts.size()), 1e-12);
  EXPECT_NEAR(visited, 2 * static_cast<double>(f.starts.size()), 1e-12);
}

TEST(ExactFates, SameBytesOnAnyThreadsAndRefusesABadChance) {
  field f = test_field(300, 0.01);
  density_study study = f.study(60, 1000);
  study.threads = 1;
  const exact_out one = fates_of(f, study);
  study.threads = 7;
  const exact_out many = fates_of(f, study);
  EXPECT_EQ(many.visits, one.visits);
  EXPECT_EQ(many.deaths, one.deaths);
  EXPECT_EQ(many.final_distribution, one.final_distribution);
  f.mortality[static_cast<std::size_t>(2 * f.columns + 5)] = 1.25;
  std::vector<double> visits(f.cells());
  EXPECT_THAT(propagate_exact_fates(f.study(5, 100), f.mortality.data(), "m.txt", {}, visits.data(),
                                    nullptr, nullptr)
                  .message(),
              HasSubstr("m.txt line 3 field 6: \"1.25\" is not a chance"));
}

}  // namespace
