// The band engine against the one-grid engine: k bands run in one process,
// their halos exchanged in memory after every round, give the same bits
// as propagate_exact, visits and final distribution (and, with mortality,
// as propagate_exact_fates, deaths too), for many band counts
// and halo depths (bands thinner than the halo among them), frames, single
// rows and cells, and several moves a round; and the cut into bands and
// the transfers that refill every halo row from its one owner.
#include "exact/band_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "exact/exact_engine.h"
#include "exact/exact_fates.h"
#include "exact/exact_tuning.h"

namespace {

struct landscape {
  int64_t rows = 0, columns = 0;
  std::vector<double> fitness;
  std::vector<double> mortality;  // empty: none
  std::vector<start_position> starts;

  density_study study(int64_t moves, int64_t shift, int64_t threads) const {
    density_study s;
    s.fitness = fitness.data();
    s.rows = rows;
    s.columns = columns;
    s.starts = starts.data();
    s.start_count = static_cast<int64_t>(starts.size());
    s.num_of_point = s.start_count;
    s.num_of_move = moves;
    s.shift_size = shift;
    s.threads = threads;
    return s;
  }
};

// rows x columns cells in a zero frame, with zeros, tiny and huge values
// among them, and `points` starts anywhere on the grid (frame included),
// several on one cell; or all on one cell when `one_start`.
landscape make_landscape(int64_t rows, int64_t columns, int64_t points, uint64_t seed,
                         bool one_start = false) {
  landscape l;
  l.rows = rows;
  l.columns = columns;
  l.fitness.assign(static_cast<std::size_t>(rows * columns), 0.0);
  std::mt19937_64 random(seed);
  for (int64_t y = 1; y + 1 < rows; ++y) {
    for (int64_t x = 1; x + 1 < columns; ++x) {
      const uint64_t r = random();
      l.fitness[static_cast<std::size_t>(y * columns + x)] =
          r % 6 == 0 ? 0.0
                     : std::ldexp(static_cast<double>(r % 997 + 1), static_cast<int>(r % 9) - 4);
    }
  }
  for (int64_t k = 0; k < points; ++k) {
    const int64_t y = one_start ? rows / 2 : static_cast<int64_t>(random() % rows);
    const int64_t x = one_start ? columns / 2 : static_cast<int64_t>(random() % columns);
    l.starts.push_back({y - 1, x - 1});
  }
  if (points > 2 && !one_start) l.starts[1] = l.starts[0];
  // A lone start on a cell its mass can leave.
  if (one_start && rows > 2 && columns > 2)
    l.fitness[static_cast<std::size_t>(rows / 2 * columns + columns / 2)] = 1;
  return l;
}

// The same with chances of death on every cell, the frame's included:
// mostly small, some 0 and some 1.
landscape with_mortality(landscape l, uint64_t seed) {
  std::mt19937_64 random(seed);
  l.mortality.resize(l.fitness.size());
  for (double& p : l.mortality) {
    const uint64_t r = random();
    p = r % 11 == 0 ? 0.0 : r % 29 == 0 ? 1.0 : static_cast<double>(r % 1000) / 4000;
  }
  return l;
}

struct result {
  std::vector<double> visits, final, deaths;
};

result one_grid(const landscape& l, const density_study& study) {
  result r;
  r.visits.assign(static_cast<std::size_t>(study.rows * study.columns), 0.0);
  r.final = r.visits;
  if (!l.mortality.empty()) r.deaths = r.visits;
  const Status status =
      l.mortality.empty() ? propagate_exact(study, {}, r.visits.data(), r.final.data())
                          : propagate_exact_fates(study, l.mortality.data(), "mortality", {},
                                                  r.visits.data(), r.final.data(), r.deaths.data());
  EXPECT_TRUE(status.is_ok()) << status.message();
  return r;
}

// `bands` bands with `halo`, each given only its fitness rows, exchanged in
// memory after every round.
result in_bands(const landscape& l, const density_study& study, int64_t bands, int64_t halo) {
  const std::vector<row_span> spans = split_into_bands(l.rows, bands);
  std::vector<exact_band> band(spans.size());
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const row_span read = fitness_rows(spans[k], halo, l.rows);
    // A copy of its rows alone, freed once the band is prepared.
    std::vector<double> rows(l.fitness.begin() + read.first * l.columns,
                             l.fitness.begin() + read.end * l.columns);
    density_study own = study;
    own.fitness = nullptr;
    const row_span worked = worked_rows(spans[k], halo, l.rows);
    std::vector<double> chances;
    band_mortality mortality;
    if (!l.mortality.empty()) {
      chances.assign(l.mortality.begin() + worked.first * l.columns,
                     l.mortality.begin() + worked.end * l.columns);
      mortality = {chances.data(), true};
    }
    const Status status = band[k].prepare(own, spans[k], halo, rows.data(), mortality);
    EXPECT_TRUE(status.is_ok()) << status.message();
  }
  const std::vector<halo_transfer> transfers = halo_transfers(spans, halo, l.rows);
  for (;;) {
    bool all = true;
    for (exact_band& b : band) {
      EXPECT_TRUE(b.advance({}).is_ok());
      all = all && b.finished();
    }
    if (all) break;
    for (const halo_transfer& t : transfers) {
      for (int64_t y = t.rows.first; y < t.rows.end; ++y) {
        std::memcpy(band[static_cast<std::size_t>(t.to)].row(y),
                    band[static_cast<std::size_t>(t.from)].row(y),
                    static_cast<std::size_t>(l.columns) * sizeof(double));
      }
    }
  }
  result r;
  for (exact_band& b : band) {
    for (int64_t y = b.own().first; y < b.own().end; ++y) {
      r.visits.insert(r.visits.end(), b.visits_row(y), b.visits_row(y) + l.columns);
      r.final.insert(r.final.end(), b.row(y), b.row(y) + l.columns);
      if (!l.mortality.empty())
        r.deaths.insert(r.deaths.end(), b.deaths_row(y), b.deaths_row(y) + l.columns);
    }
  }
  return r;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

struct band_case {
  std::string name;
  int64_t rows, columns, points;
  int64_t moves, shift;
  bool one_start;
};

TEST(BandEngine, BandsGiveTheOneGridEnginesBits) {
  const band_case cases[] = {
      {"mixed", 23, 19, 9, 40, 1000, false},
      {"one start in the middle", 41, 12, 3, 17, 50, true},
      // Bands far from the start, whose reach its mass joins late.
      {"one start, tall", 90, 7, 2, 70, 1000, true},
      {"wide counts", 15, 9, 5, 21, 70000, false},
      {"64-bit counts", 11, 8, 4, 9, (int64_t{1} << 33) + 7, false},
      {"no move", 9, 9, 6, 0, 1000, false},
      {"one move", 9, 9, 6, 1, 1000, false},
      {"one row", 1, 9, 3, 12, 1000, false},
      {"one cell", 1, 1, 2, 5, 1000, false},
      {"only frame", 2, 7, 4, 6, 1000, false},
      {"one interior row", 3, 10, 5, 14, 1000, false},
      {"one interior column", 17, 3, 5, 14, 1000, false},
  };
  const int64_t band_counts[] = {1, 2, 3, 5, 8, 13, 30};
  const int64_t halos[] = {1, 2, 3, 5, 7, 16, 50};
  for (const band_case& c : cases) {
    for (const bool dying : {false, true}) {
      landscape l = make_landscape(c.rows, c.columns, c.points, 7, c.one_start);
      if (dying) l = with_mortality(std::move(l), 3);
      const density_study study = l.study(c.moves, c.shift, 1);
      const result want = one_grid(l, study);
      const std::string name = c.name + (dying ? " with mortality" : "");
      for (const int64_t bands : band_counts) {
        for (const int64_t halo : halos) {
          const result got = in_bands(l, study, bands, halo);
          EXPECT_TRUE(same_bits(got.visits, want.visits))
              << name << ", " << bands << " bands, halo " << halo;
          EXPECT_TRUE(same_bits(got.final, want.final))
              << name << ", " << bands << " bands, halo " << halo;
          EXPECT_TRUE(same_bits(got.deaths, want.deaths))
              << name << ", " << bands << " bands, halo " << halo;
        }
      }
    }
  }
}

// Small tiles on many threads, and rounds of several passes (a halo deeper
// than the moves a pass takes).
TEST(BandEngine, ThreadsTilesAndPassesARoundChangeNoBit) {
  exact_tuning& tuning = exact_engine_tuning();
  const exact_tuning saved = tuning;
  const landscape plain = make_landscape(61, 45, 12, 11);
  const landscape dying = with_mortality(plain, 5);
  const density_study one = plain.study(75, 1000, 1);
  const result want = one_grid(plain, one);
  const result want_dying = one_grid(dying, dying.study(75, 1000, 1));
  struct setting {
    int moves_per_pass;
    int64_t tile_rows, tile_columns, threads, halo;
  };
  const setting settings[] = {
      {3, 5, 8, 4, 7}, {1, 4, 4, 3, 2}, {5, 0, 0, 15, 16}, {16, 6, 6, 2, 40}};
  for (const setting& s : settings) {
    tuning.moves_per_pass = s.moves_per_pass;
    tuning.tile_rows = s.tile_rows;
    tuning.tile_columns = s.tile_columns;
    tuning.calling_thread_work = 0;
    for (const int64_t bands : {2, 3, 7}) {
      const result got = in_bands(plain, plain.study(75, 1000, s.threads), bands, s.halo);
      EXPECT_TRUE(same_bits(got.visits, want.visits))
          << s.moves_per_pass << " moves a pass, " << bands << " bands, halo " << s.halo;
      EXPECT_TRUE(same_bits(got.final, want.final))
          << s.moves_per_pass << " moves a pass, " << bands << " bands, halo " << s.halo;
      const result dead = in_bands(dying, dying.study(75, 1000, s.threads), bands, s.halo);
      EXPECT_TRUE(same_bits(dead.visits, want_dying.visits) &&
                  same_bits(dead.final, want_dying.final) &&
                  same_bits(dead.deaths, want_dying.deaths))
          << "with mortality: " << s.moves_per_pass << " moves a pass, " << bands << " bands, halo "
          << s.halo;
    }
  }
  tuning = saved;
}

TEST(BandEngine, BandsCoverTheRowsInOrder) {
  for (const int64_t rows : {0, 1, 2, 7, 100}) {
    for (const int64_t bands : {1, 2, 3, 7, 9}) {
      const std::vector<row_span> spans = split_into_bands(rows, bands);
      ASSERT_EQ(static_cast<int64_t>(spans.size()), bands);
      int64_t next = 0;
      for (const row_span& s : spans) {
        EXPECT_EQ(s.first, next);
        EXPECT_LE(s.rows(), (rows + bands - 1) / bands);
        next = std::max(next, s.end);
      }
      EXPECT_EQ(next, rows) << rows << " rows, " << bands << " bands";
    }
  }
}

// Every halo row of every band comes from exactly one transfer, from the
// band that owns it; no own row is sent to its own band.
TEST(BandEngine, EveryHaloRowComesFromItsOwnerOnce) {
  const int64_t rows = 20;
  for (const int64_t bands : {1, 2, 3, 6, 20, 25}) {
    for (const int64_t halo : {1, 2, 5, 30}) {
      const std::vector<row_span> spans = split_into_bands(rows, bands);
      std::vector<std::vector<int>> times(spans.size(), std::vector<int>(rows, 0));
      for (const halo_transfer& t : halo_transfers(spans, halo, rows)) {
        const row_span& owner = spans[static_cast<std::size_t>(t.from)];
        EXPECT_GE(t.rows.first, owner.first);
        EXPECT_LE(t.rows.end, owner.end);
        for (int64_t y = t.rows.first; y < t.rows.end; ++y)
          ++times[static_cast<std::size_t>(t.to)][static_cast<std::size_t>(y)];
      }
      for (std::size_t k = 0; k < spans.size(); ++k) {
        const row_span worked = worked_rows(spans[k], halo, rows);
        for (int64_t y = 0; y < rows; ++y) {
          const bool halo_row =
              y >= worked.first && y < worked.end && (y < spans[k].first || y >= spans[k].end);
          EXPECT_EQ(times[k][static_cast<std::size_t>(y)], halo_row ? 1 : 0)
              << bands << " bands, halo " << halo << ", band " << k << ", row " << y;
        }
      }
    }
  }
}

TEST(BandEngine, AStopEndsTheRound) {
  const landscape l = make_landscape(9, 9, 3, 5);
  exact_band band;
  const row_span own{0, 9};
  ASSERT_TRUE(band.prepare(l.study(40, 1000, 1), own, 4, l.fitness.data()).is_ok());
  density_hooks hooks;
  hooks.stop = [] { return true; };
  const Status status = band.advance(hooks);
  EXPECT_TRUE(is_interrupted(status)) << status.message();
  EXPECT_EQ(band.moves_done(), 0);
  EXPECT_FALSE(band.prepare(l.study(40, 1000, 1), own, 0, l.fitness.data()).is_ok());
}

}  // namespace
