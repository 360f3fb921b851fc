// The walk with fates against its law: the death draw's place in the point's
// stream (a walker written out here from the stream and the tables, point by
// point), deaths, survivors and links of many points against their exact
// chances propagated through the walk's law in the test (the destination
// patch absorbing for the links), the edges (no death, certain death, a
// chance too small for any 64-bit draw), and the same results on any thread
// count and any split into shares.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "connectivity/fates.h"
#include "engine/cell_tables.h"
#include "engine/point_stream.h"
#include "movement/shift_table.h"
#include "movement/step_law.h"

namespace {

using ::testing::HasSubstr;

// A framed landscape with its layers and starts, owning what a study and
// its layers point to.
struct field {
  int64_t rows = 0;
  int64_t columns = 0;
  std::vector<double> fitness;
  std::vector<int32_t> patches;
  std::vector<double> mortality;
  std::vector<start_position> starts;

  std::size_t cells() const { return static_cast<std::size_t>(rows * columns); }
  int64_t cell(int64_t x, int64_t y) const { return (x + 1) * columns + y + 1; }

  density_study study(int64_t points, int64_t moves, int64_t shift, uint64_t seed) const {
    density_study s = study_of(fitness.data(), {rows, columns}, starts);
    s.num_of_point = points;
    s.num_of_move = moves;
    s.shift_size = shift;
    s.seed = seed;
    return s;
  }
  fate_layers layers(bool with_patches = true, bool with_mortality = true) const {
    fate_layers l;
    if (with_patches) l.patches = patches.data();
    if (with_mortality) l.mortality = mortality.data();
    return l;
  }
};

// An interior of `side` x `side` cells of varied fitness, patches 1 and 2
// touching (columns 0-1 and 2-3 of rows 0-2), patch 3 apart (the last two
// rows' last two columns), and deaths in the middle rows.
field test_field(int64_t side) {
  field f;
  f.rows = side + 2;
  f.columns = side + 2;
  f.fitness.assign(f.cells(), 0);
  f.patches.assign(f.cells(), 0);
  f.mortality.assign(f.cells(), 0);
  for (int64_t x = 0; x < side; ++x) {
    for (int64_t y = 0; y < side; ++y) {
      const auto c = static_cast<std::size_t>(f.cell(x, y));
      f.fitness[c] = 1 + static_cast<double>((x * 7 + y * 3) % 5);
      if (x <= 2 && y <= 1) f.patches[c] = 1;
      if (x <= 2 && y >= 2 && y <= 3) f.patches[c] = 2;
      if (x >= side - 2 && y >= side - 2) f.patches[c] = 3;
      if (x >= 3 && x < side - 2) f.mortality[c] = 0.01 * static_cast<double>(1 + (x + y) % 4);
    }
  }
  return f;
}

struct fate_result {
  std::vector<uint64_t> visits, deaths, final_counts;
  uint64_t alive = 0;
  link_counts links;
};

fate_result fates_of(const density_study& study, const fate_layers& layers, bool with_links) {
  fate_result r;
  const auto cells = static_cast<std::size_t>(study.rows * study.columns);
  r.visits.assign(cells, 7);
  r.deaths.assign(cells, 7);
  r.final_counts.assign(cells, 7);
  fate_outputs out;
  out.visits = r.visits.data();
  out.deaths = r.deaths.data();
  out.final_counts = r.final_counts.data();
  out.links = with_links ? &r.links : nullptr;
  const Status status = count_fates(study, layers, {}, &out);
  EXPECT_TRUE(status.is_ok()) << status.message();
  r.alive = out.alive;
  return r;
}

uint64_t total(const std::vector<uint64_t>& v) {
  return std::accumulate(v.begin(), v.end(), uint64_t{0});
}

// The walk's law: from each cell, (target, chance) by the literal tables.
std::vector<std::vector<std::pair<std::size_t, double>>> step_law(const field& f, int64_t shift) {
  std::vector<std::vector<std::pair<std::size_t, double>>> step(f.cells());
  for (std::size_t c = 0; c < f.cells(); ++c) {
    if (f.fitness[c] == 0) {
      step[c].push_back({c, 1.0});
      continue;
    }
    const shift_table table = build_shift_table(
        cell_chances(f.fitness.data(), 1, static_cast<int64_t>(c), f.columns), shift);
    std::vector<int64_t> counts(kDirections, 0);
    for (int64_t r = 0; r < shift; ++r) ++counts[direction_of_slot(table, r) - 1];
    for (int d = 1; d <= kDirections; ++d) {
      if (counts[d - 1] == 0) continue;
      step[c].push_back(
          {static_cast<std::size_t>(static_cast<int64_t>(c) + direction_offset(d, f.columns)),
           static_cast<double>(counts[d - 1]) / static_cast<double>(shift)});
    }
  }
  return step;
}

// One point's exact fates from `start`: the chance of dying on each cell,
// of being alive after the last move, and, for patch `destination` made
// absorbing, the chance of a first arrival by each move.
struct fate_law {
  std::vector<double> death;
  double alive = 0;
  std::vector<double> arrival;  // [m], m = 1 .. moves
};

fate_law exact_fates(const field& f, int64_t start, int64_t moves, int64_t shift,
                     int32_t destination) {
  const auto step = step_law(f, shift);
  fate_law law;
  law.death.assign(f.cells(), 0);
  law.arrival.assign(static_cast<std::size_t>(moves + 1), 0);
  // Two distributions: the plain one (deaths, survivors), and the one
  // whose mass leaves on entering the destination.
  std::vector<double> plain(f.cells(), 0), open(f.cells(), 0);
  plain[static_cast<std::size_t>(start)] = 1;
  open[static_cast<std::size_t>(start)] = 1;
  for (int64_t m = 1; m <= moves; ++m) {
    std::vector<double> next_plain(f.cells(), 0), next_open(f.cells(), 0);
    for (std::size_t c = 0; c < f.cells(); ++c) {
      for (const auto& [to, chance] : step[c]) {
        next_plain[to] += plain[c] * chance;
        next_open[to] += open[c] * chance;
      }
    }
    for (std::size_t c = 0; c < f.cells(); ++c) {
      const double p = f.mortality[c];
      law.death[c] += next_plain[c] * p;
      next_plain[c] *= 1 - p;
      if (destination != 0 && f.patches[c] == destination) {
        law.arrival[static_cast<std::size_t>(m)] += next_open[c];
        next_open[c] = 0;
      } else {
        next_open[c] *= 1 - p;
      }
    }
    plain.swap(next_plain);
    open.swap(next_open);
  }
  law.alive = std::accumulate(plain.begin(), plain.end(), 0.0);
  return law;
}

// A count of n Bernoulli trials of chance q lies this near n q (six
// standard deviations and a little, for the normal approximation's tails).
double binomial_bound(double n, double q) { return 6 * std::sqrt(n * q * (1 - q)) + 3; }

// The point's walk as the law says it, from the stream and the engine's
// tables: visits, the death cell (or -1) and the last cell.
struct one_walk {
  std::vector<int64_t> visited;
  int64_t died_on = -1;
};

one_walk walk_by_hand(const field& f, int64_t start, int64_t point, int64_t moves, int64_t shift,
                      uint64_t seed) {
  cell_table<uint16_t> table;
  EXPECT_TRUE(
      table.build(f.fitness.data(), static_cast<int64_t>(f.cells()), f.columns, shift, 1).is_ok());
  const step_offsets steps = steps_for_width(f.columns);
  point_words words{stream_of_point(seed, point)};
  const auto bound = static_cast<uint32_t>(shift);
  one_walk walk;
  int64_t cell = start;
  walk.visited.push_back(cell);
  for (int64_t m = 1; m <= moves; ++m) {
    const uint32_t r = draw_narrow_slot(words, bound, narrow_rejection_threshold(bound));
    cell += steps.by_passed[sums_passed(table.data()[cell], r)];
    walk.visited.push_back(cell);
    const double p = f.mortality[static_cast<std::size_t>(cell)];
    if (p > 0) {
      const uint64_t low = next_word(words);
      const uint64_t w = low | uint64_t{next_word(words)} << 32;
      // floor(p x 2^64) in a 64-bit mantissa, exactly.
      const long double threshold = std::floor(std::ldexp(static_cast<long double>(p), 64));
      const bool dies = p == 1 || static_cast<long double>(w) < threshold;
      if (dies) {
        walk.died_on = cell;
        return walk;
      }
    }
  }
  return walk;
}

TEST(FateWalk, EachPointDiesWhereItsOwnStreamSays) {
  field f = test_field(6);
  // Chances high enough that most points die, odd enough to test the
  // threshold, and one of 1.
  for (std::size_t c = 0; c < f.cells(); ++c) {
    if (f.fitness[c] != 0) f.mortality[c] = (c % 3 == 0) ? 0.37 : (c % 3 == 1 ? 0.0 : 0.125);
  }
  f.mortality[static_cast<std::size_t>(f.cell(5, 5))] = 1;
  for (int64_t k = 0; k < 40; ++k) f.starts.push_back({k % 6, (k * 5) % 6});
  for (const int64_t moves : {1, 3, 50}) {
    const density_study study = f.study(40, moves, 1000, 12345);
    const fate_result got = fates_of(study, f.layers(false, true), false);
    std::vector<uint64_t> visits(f.cells(), 0), deaths(f.cells(), 0), final_counts(f.cells(), 0);
    uint64_t alive = 0;
    for (int64_t k = 0; k < 40; ++k) {
      const one_walk walk = walk_by_hand(
          f,
          f.cell(f.starts[static_cast<std::size_t>(k)].x, f.starts[static_cast<std::size_t>(k)].y),
          k, moves, 1000, 12345);
      for (const int64_t c : walk.visited) ++visits[static_cast<std::size_t>(c)];
      if (walk.died_on >= 0) {
        ++deaths[static_cast<std::size_t>(walk.died_on)];
      } else {
        ++final_counts[static_cast<std::size_t>(walk.visited.back())];
        ++alive;
      }
    }
    EXPECT_EQ(got.visits, visits) << moves;
    EXPECT_EQ(got.deaths, deaths) << moves;
    EXPECT_EQ(got.final_counts, final_counts) << moves;
    EXPECT_EQ(got.alive, alive) << moves;
  }
}

// The walk settles most death draws by their top bits, where they differ
// from the threshold's; a draw that shares them with its cell's threshold,
// and every draw on a cell next to certain death, is settled by all 64.
TEST(FateWalk, ADrawThatSharesItsThresholdsTopBitsDiesByAllItsBits) {
  field f = test_field(4);
  f.starts = {{1, 1}};
  // The point's one death draw, after its first slot.
  const auto draw_of = [](uint64_t seed) {
    point_words words{stream_of_point(seed, 0)};
    draw_narrow_slot(words, 1000, narrow_rejection_threshold(1000));
    const uint64_t low = next_word(words);
    return low | uint64_t{next_word(words)} << 32;
  };
  std::vector<uint64_t> seeds = {1, 2, 3, 4, 5, 6};
  // And a seed whose draw has all top 16 bits set, the code of certain
  // death's own.
  uint64_t found = 7;
  while (draw_of(found) >> 48 != 0xffff) ++found;
  seeds.push_back(found);
  for (const uint64_t seed : seeds) {
    const uint64_t w = draw_of(seed);
    // Thresholds that a double holds exactly (at most 53 bits).
    const uint64_t top = w >> 48 << 48, near = w & ~uint64_t{0x7ff};
    const uint64_t certainish = ~uint64_t{0} - 0x7ff;  // floor((1 - 2^-53) 2^64)
    struct {
      double p;
      bool dies;
    } cases[] = {
        {std::ldexp(static_cast<double>(top), -64), false},   // w's top bits, then 0s
        {std::ldexp(static_cast<double>(near), -64), false},  // w's first 53 bits
        {std::ldexp(static_cast<double>(near + 0x800), -64), near + 0x800 != 0},  // just above
        {std::ldexp(static_cast<double>(top) + 0x1p48, -64), true},  // the next top bits
        {std::nextafter(1.0, 0.0), w < certainish},
        {1.0, true},
    };
    for (const auto& c : cases) {
      for (std::size_t i = 0; i < f.cells(); ++i) f.mortality[i] = f.fitness[i] != 0 ? c.p : 0;
      const one_walk by_hand = walk_by_hand(f, f.cell(1, 1), 0, 1, 1000, seed);
      ASSERT_EQ(by_hand.died_on >= 0, c.dies && c.p > 0) << seed << " " << c.p;
      const fate_result got = fates_of(f.study(1, 1, 1000, seed), f.layers(false, true), false);
      EXPECT_EQ(got.alive, by_hand.died_on >= 0 ? 0u : 1u) << seed << " " << c.p;
      EXPECT_EQ(total(got.deaths), by_hand.died_on >= 0 ? 1u : 0u) << seed << " " << c.p;
    }
  }
}

TEST(FateWalk, WithoutDeathsTheWalkIsTheEnginesWalk) {
  field f = test_field(7);
  for (int64_t k = 0; k < 50; ++k) f.starts.push_back({k % 7, (k * 3) % 7});
  std::vector<double> zeros(f.cells(), 0);
  for (const int64_t shift : {int64_t{1000}, int64_t{100000}, int64_t{1} << 33}) {
    const density_study study = f.study(50, 200, shift, 99);
    std::vector<uint64_t> engine(f.cells());
    ASSERT_TRUE(count_visits(study, {}, engine.data()).is_ok());
    std::vector<int32_t> positions(50 * 200 * 2);
    ASSERT_TRUE(record_walks(study, {}, positions.data()).is_ok());
    std::vector<uint64_t> last(f.cells(), 0);
    for (int64_t j = 0; j < 50; ++j) {
      const int32_t* at = positions.data() + (j * 200 + 199) * 2;
      ++last[static_cast<std::size_t>(f.cell(at[0], at[1]))];
    }
    fate_layers layers = f.layers(true, false);
    for (const bool zero_file : {false, true}) {
      layers.mortality = zero_file ? zeros.data() : nullptr;
      const fate_result got = fates_of(study, layers, true);
      EXPECT_EQ(got.visits, engine) << shift;
      EXPECT_EQ(got.final_counts, last) << shift;
      EXPECT_EQ(total(got.deaths), 0u);
      EXPECT_EQ(got.alive, 50u);
    }
  }
}

TEST(FateWalk, CertainDeathEndsEveryWalkOnItsFirstMove) {
  field f = test_field(5);
  f.mortality.assign(f.cells(), 1);
  for (int64_t k = 0; k < 30; ++k) f.starts.push_back({k % 5, (k * 2) % 5});
  const fate_result got = fates_of(f.study(30, 40, 1000, 5), f.layers(), true);
  EXPECT_EQ(got.alive, 0u);
  EXPECT_EQ(total(got.final_counts), 0u);
  EXPECT_EQ(total(got.deaths), 30u);
  EXPECT_EQ(total(got.visits), 60u);  // the start and the cell of the one move
  for (const link_row& row : got.links.rows()) {
    EXPECT_EQ(row.arrival_p90, 1) << row.source << " " << row.destination;
  }
}

TEST(FateWalk, AChanceTooSmallForAnyDrawTakesItsBitsButKillsNone) {
  field f = test_field(5);
  for (int64_t k = 0; k < 20; ++k) f.starts.push_back({k % 5, 2});
  for (std::size_t c = 0; c < f.cells(); ++c) f.mortality[c] = 1e-30;  // floor(p 2^64) = 0
  const density_study study = f.study(20, 100, 1000, 8);
  std::vector<uint64_t> engine(f.cells());
  ASSERT_TRUE(count_visits(study, {}, engine.data()).is_ok());
  const fate_result got = fates_of(study, f.layers(false, true), false);
  EXPECT_EQ(got.alive, 20u);
  EXPECT_EQ(total(got.deaths), 0u);
  EXPECT_EQ(total(got.visits), total(engine));
  EXPECT_NE(got.visits, engine);  // the draws moved the streams on
}

TEST(FateWalk, WithoutMovesEveryPointIsAliveOnItsStart) {
  field f = test_field(5);
  f.mortality.assign(f.cells(), 1);
  f.starts = {{0, 0}, {0, 0}, {4, 4}, {2, 2}};
  const fate_result got = fates_of(f.study(4, 0, 1000, 3), f.layers(), true);
  EXPECT_EQ(got.alive, 4u);
  EXPECT_EQ(got.visits, got.final_counts);
  EXPECT_EQ(got.visits[static_cast<std::size_t>(f.cell(0, 0))], 2u);
  EXPECT_EQ(total(got.deaths), 0u);
  EXPECT_TRUE(got.links.rows().empty());
  // The started points are counted all the same.
  const std::vector<uint64_t> words = got.links.flat();
  EXPECT_EQ(words.size(), 3u * 4);  // sources 1, 2 and 3
}

TEST(FateLaw, DeathsAndSurvivorsMeetTheirExactChances) {
  field f = test_field(8);
  const int64_t points = 20000, moves = 40;
  const int64_t start = f.cell(3, 3);
  f.starts.assign(static_cast<std::size_t>(points), {3, 3});
  const fate_law law = exact_fates(f, start, moves, 1000, 0);
  const fate_result got = fates_of(f.study(points, moves, 1000, 2024), f.layers(), false);
  const auto n = static_cast<double>(points);
  EXPECT_NEAR(static_cast<double>(got.alive), n * law.alive, binomial_bound(n, law.alive));
  EXPECT_EQ(got.alive + total(got.deaths), static_cast<uint64_t>(points));
  EXPECT_EQ(total(got.final_counts), got.alive);
  for (std::size_t c = 0; c < f.cells(); ++c) {
    EXPECT_NEAR(static_cast<double>(got.deaths[c]), n * law.death[c],
                binomial_bound(n, law.death[c]))
        << "cell " << c;
    if (f.mortality[c] == 0) {
      EXPECT_EQ(got.deaths[c], 0u);
    }
  }
  EXPECT_GT(total(got.deaths), 0u);
}

// Shares and first-arrival means of points from one start against the
// absorbing propagation, for every destination: a start on patch 1's edge
// beside patch 2 (the patches touch), and one outside every patch; deaths
// on the way and on the destinations.
TEST(FateLaw, SharesAndFirstArrivalsMeetTheirExactChances) {
  field base = test_field(8);
  // Deaths on patches 2 and 3 as well: a point that dies on the move that
  // enters a patch has reached it.
  for (std::size_t c = 0; c < base.cells(); ++c) {
    if (base.patches[c] >= 2) base.mortality[c] = 0.4;
  }
  const int64_t points = 20000, moves = 30;
  struct start_case {
    start_position start;
    int32_t source;
  };
  for (const start_case& s : {start_case{{1, 1}, 1}, start_case{{4, 3}, 0}}) {
    field f = base;
    f.starts.assign(static_cast<std::size_t>(points), s.start);
    const fate_result got = fates_of(f.study(points, moves, 1000, 77), f.layers(), true);
    std::map<int64_t, link_row> rows;
    for (const link_row& row : got.links.rows()) {
      EXPECT_EQ(row.source, s.source);
      EXPECT_EQ(row.started, static_cast<uint64_t>(points));
      rows[row.destination] = row;
    }
    for (const int32_t destination : {1, 2, 3}) {
      if (destination == s.source) continue;
      const fate_law law = exact_fates(f, f.cell(s.start.x, s.start.y), moves, 1000, destination);
      double share = 0, mean = 0, square = 0;
      for (int64_t m = 1; m <= moves; ++m) {
        const double q = law.arrival[static_cast<std::size_t>(m)];
        share += q;
        mean += static_cast<double>(m) * q;
        square += static_cast<double>(m * m) * q;
      }
      ASSERT_GT(share, 0.01) << destination;
      mean /= share;
      const double variance = square / share - mean * mean;
      const link_row& row = rows[destination];
      const auto n = static_cast<double>(points);
      EXPECT_NEAR(static_cast<double>(row.reached), n * share, binomial_bound(n, share))
          << s.source << " to " << destination;
      EXPECT_NEAR(row.arrival_mean, mean,
                  6 * std::sqrt(variance / static_cast<double>(row.reached)) + 1e-9)
          << s.source << " to " << destination;
      EXPECT_LE(row.share_low, row.share);
      EXPECT_GE(row.share_high, row.share);
      EXPECT_LE(row.arrival_p10, row.arrival_median);
      EXPECT_LE(row.arrival_median, row.arrival_p90);
    }
    EXPECT_EQ(rows.count(s.source), 0u);
  }
}

TEST(FateSeed, SameResultsOnAnyThreadsAndShares) {
  field f = test_field(9);
  for (int64_t k = 0; k < 700; ++k) f.starts.push_back({(k * 7) % 9, (k * 4) % 9});
  const density_study whole = f.study(700, 300, 1000, 31);
  const fate_result one = fates_of(whole, f.layers(), true);
  const std::string one_table = links_csv(one.links.rows());
  for (const int64_t threads : {2, 5, 16}) {
    density_study study = whole;
    study.threads = threads;
    const fate_result got = fates_of(study, f.layers(), true);
    EXPECT_EQ(got.visits, one.visits);
    EXPECT_EQ(got.deaths, one.deaths);
    EXPECT_EQ(got.final_counts, one.final_counts);
    EXPECT_EQ(links_csv(got.links.rows()), one_table);
  }
  // Three shares, their counts summed and their links merged by words.
  fate_result sum;
  sum.visits.assign(f.cells(), 0);
  sum.deaths.assign(f.cells(), 0);
  for (int64_t first = 0; first < 3; ++first) {
    density_study study = whole;
    study.first_point = first;
    study.point_stride = 3;
    const fate_result part = fates_of(study, f.layers(), true);
    for (std::size_t c = 0; c < f.cells(); ++c) {
      sum.visits[c] += part.visits[c];
      sum.deaths[c] += part.deaths[c];
    }
    sum.alive += part.alive;
    const std::vector<uint64_t> words = part.links.flat();
    ASSERT_TRUE(sum.links.merge_flat(words.data(), words.size()).is_ok());
  }
  EXPECT_EQ(sum.visits, one.visits);
  EXPECT_EQ(sum.deaths, one.deaths);
  EXPECT_EQ(sum.alive, one.alive);
  EXPECT_EQ(links_csv(sum.links.rows()), one_table);
}

// Fitness held as float32 or integers (test_field's values are whole
// numbers, exact in either) gives the walk of the float64 values.
TEST(FateSeed, TypedFitnessWalksAsItsDoubles) {
  field f = test_field(6);
  for (int64_t k = 0; k < 60; ++k) f.starts.push_back({k % 6, (k * 5) % 6});
  const density_study plain = f.study(60, 200, 1000, 17);
  const fate_result one = fates_of(plain, f.layers(), true);
  const std::vector<float> floats(f.fitness.begin(), f.fitness.end());
  std::vector<int32_t> whole(f.cells());
  for (std::size_t c = 0; c < f.cells(); ++c) whole[c] = static_cast<int32_t>(f.fitness[c]);
  for (const fitness_view view : {fitness_view(floats.data()), fitness_view(whole.data())}) {
    density_study typed = study_of(view, {f.rows, f.columns}, f.starts);
    typed.num_of_move = plain.num_of_move;
    typed.shift_size = plain.shift_size;
    typed.seed = plain.seed;
    const fate_result got = fates_of(typed, f.layers(), true);
    EXPECT_EQ(got.visits, one.visits);
    EXPECT_EQ(got.deaths, one.deaths);
    EXPECT_EQ(links_csv(got.links.rows()), links_csv(one.links.rows()));
  }
}

TEST(FateChecks, RefuseBadLayersByLineAndField) {
  field f = test_field(4);
  f.starts.push_back({0, 0});
  const density_study study = f.study(1, 10, 100, 1);
  struct bad_case {
    std::size_t cell;
    int32_t patch;
    double chance;
    std::string words;
  };
  const bad_case cases[] = {
      {static_cast<std::size_t>(f.cell(1, 2)), -4, 0,
       "patches line 3 field 4: \"-4\" is not a patch id"},
      {1, 7, 0, "patches line 1 field 2: \"7\" is on the border: the patches need a frame of 0"},
      {static_cast<std::size_t>(f.cell(2, 2)), 0, 1.5,
       "mortality line 4 field 4: \"1.5\" is not a chance: chances lie in [0, 1]"},
      {static_cast<std::size_t>(f.cell(0, 0)), 0, std::nan(""),
       "mortality line 2 field 2: \"nan\" is not a chance"},
      {static_cast<std::size_t>(f.cell(0, 1)), 0, -0.25, "\"-0.25\" is not a chance"},
  };
  for (const bad_case& c : cases) {
    field g = f;
    if (c.patch != 0) g.patches[c.cell] = c.patch;
    if (c.chance != 0) g.mortality[c.cell] = c.chance;
    link_counts links;
    fate_outputs out;
    out.links = &links;
    const Status status = count_fates(study, g.layers(), {}, &out);
    EXPECT_THAT(status.message(), HasSubstr(c.words));
  }
  fate_outputs out;
  link_counts links;
  out.links = &links;
  EXPECT_THAT(count_fates(study, f.layers(false, true), {}, &out).message(),
              HasSubstr("links need patches"));
}

}  // namespace
