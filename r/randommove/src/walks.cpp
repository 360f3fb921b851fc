// rm_density and rm_walk: the visit-density engine's two walks, and
// rm_density's exact answer (exact/exact_engine.h), handed R's vectors in
// place. The engines check the study with the programs' texts; an
// interrupt (Ctrl-C) is looked for on this thread by the engines' stop
// hook and ends the call as R's own interrupt.
#include <R_ext/Utils.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/option_value.h"
#include "bindings/density_fates.h"
#include "bindings/walk_memory.h"
#include "bindings/walk_warning.h"
#include "conditions.h"
#include "engine/density_engine.h"
#include "engine/visit_counts.h"
#include "exact/exact_refusals.h"
#include "raster_band.h"
#include "study_call.h"

namespace {

// For the tests: the stop check that raises SIGINT at this process before
// it looks, as Ctrl-C would; 0 for none.
int64_t interrupt_at_check = 0;

void check_interrupt(void*) { R_CheckUserInterrupt(); }

// Whether the user has asked R to stop. R_CheckUserInterrupt would unwind
// the C++ frames with a long jump; under R_ToplevelExec it only returns
// false, and the interrupt is raised again in R once the engine is out.
bool interrupt_pending() {
  if (interrupt_at_check > 0 && --interrupt_at_check == 0) std::raise(SIGINT);
  return R_ToplevelExec(check_interrupt, nullptr) == FALSE;
}

// A seed as random_move_density's -seed takes it, refused in its words.
Status parse_seed(const std::string& text, uint64_t* seed) {
  const std::string refusal = parse_uint_option("seed", text, seed);
  return refusal.empty() ? Status::ok() : Status::error(refusal);
}

}  // namespace

density_hooks r_hooks() {
  density_hooks hooks;
  hooks.stop = interrupt_pending;
  return hooks;
}

uint64_t seed_of(const std::string& text) {
  uint64_t seed = 0;
  if (text.empty()) {
    stop_on(random_seed(&seed));
    return seed;
  }
  stop_on(parse_seed(text, &seed));
  return seed;
}

std::unique_ptr<study_inputs> make_study(SEXP fitness, double rows, double columns,
                                         const Rcpp::NumericVector& x, const Rcpp::NumericVector& y,
                                         double num_of_point, double num_of_move, double shift_size,
                                         uint64_t seed, double threads) {
  auto inputs = std::make_unique<study_inputs>();
  inputs->starts.resize(std::size_t(x.size()));
  for (R_xlen_t k = 0; k < x.size(); ++k) {
    inputs->starts[std::size_t(k)] = {static_cast<int64_t>(x[k]), static_cast<int64_t>(y[k])};
  }
  const grid_shape shape{static_cast<int64_t>(rows), static_cast<int64_t>(columns)};
  R_xlen_t size = 0;
  const fitness_view values = landscape_values(fitness, &size);
  if (size != shape.rows * shape.columns) {
    stop_with("fitness has no rows x columns values");
  }
  inputs->study = study_of(values, shape, inputs->starts);
  density_study& study = inputs->study;
  study.num_of_point = static_cast<int64_t>(num_of_point);
  study.num_of_move = static_cast<int64_t>(num_of_move);
  study.shift_size = static_cast<int64_t>(shift_size);
  study.seed = seed;
  study.threads = static_cast<int64_t>(threads);
  return inputs;
}

// What R warns of, once a call, when the shift tables freeze or bend the
// walk (R's warning() is called in R, where it cannot unwind these frames).
std::string warning_of(const density_study& study) {
  return walk_warning(fitness_of(study), study.rows, study.columns, points_of_share(study),
                      moves_of_point(study), study.shift_size);
}

// [[Rcpp::export(name = ".interrupt_at_check")]]
void interrupt_at_check_cpp(double check) { interrupt_at_check = static_cast<int64_t>(check); }

// The visits of every cell, row by row, frame included, as doubles (exact
// up to 2^53), with `final` the points on each cell after the last move,
// and the seed as decimal text. Beside a raster (`no_data` not NULL: the
// raster's cells with no value, as a logical vector or a band grid), only
// the raster's cells, NA where it has no value, and `on_frame`, the visits
// of the frame: no vector of the framed grid is made.
// [[Rcpp::export(name = ".count_visits")]]
Rcpp::List count_visits_cpp(SEXP fitness, double rows, double columns, Rcpp::NumericVector x,
                            Rcpp::NumericVector y, double num_of_point, double num_of_move,
                            double shift_size, std::string seed_text, double threads, bool final,
                            SEXP no_data) {
  const uint64_t seed = seed_of(seed_text);
  auto inputs = make_study(fitness, rows, columns, x, y, num_of_point, num_of_move, shift_size,
                           seed, threads);
  const int64_t r = inputs->study.rows, c = inputs->study.columns;
  const auto cells = std::size_t(r * c);
  const bool interior = no_data != R_NilValue;
  if (interior && (r < 2 || c < 2)) stop_with("a raster's landscape has a frame");
  const auto out_cells = R_xlen_t(interior ? (r - 2) * (c - 2) : r * c);
  // The visits are counted in 4 bytes a cell and widened into R's doubles
  // a piece at a time once the walk is done (and its tables gone).
  visit_counts counts;
  stop_on(counts.allocate(int64_t(cells)));
  std::vector<uint64_t> ends(final ? std::max<std::size_t>(cells, 1) : 0);
  stop_on(count_visits(inputs->study, r_hooks(), &counts, final ? ends.data() : nullptr));
  Rcpp::NumericVector visits(Rcpp::no_init(out_cells));
  Rcpp::NumericVector last(Rcpp::no_init(final ? out_cells : 0));
  double on_frame = 0;
  if (!interior) {
    constexpr std::size_t kPiece = 1 << 16;
    std::vector<uint64_t> piece(std::min(cells, kPiece));
    for (std::size_t first = 0; first < cells; first += kPiece) {
      const std::size_t n = std::min(kPiece, cells - first);
      counts.widen(int64_t(first), int64_t(n), piece.data());
      for (std::size_t k = 0; k < n; ++k) visits[R_xlen_t(first + k)] = double(piece[k]);
    }
    for (std::size_t i = 0; i < (final ? cells : 0); ++i) last[R_xlen_t(i)] = double(ends[i]);
  } else {
    const no_value_cells none(no_data);
    std::vector<uint64_t> row(static_cast<std::size_t>(c));
    uint64_t frame = 0;
    R_xlen_t at = 0;
    for (int64_t i = 0; i < r; ++i) {
      counts.widen(i * c, c, row.data());
      if (i == 0 || i == r - 1) {
        for (const uint64_t count : row) frame += count;
        continue;
      }
      frame += row[0] + row[std::size_t(c - 1)];
      for (int64_t j = 1; j + 1 < c; ++j, ++at) {
        const bool empty = none(at);
        visits[at] = empty ? NA_REAL : double(row[std::size_t(j)]);
        if (final) last[at] = empty ? NA_REAL : double(ends[std::size_t(i * c + j)]);
      }
    }
    on_frame = double(frame);
  }
  return Rcpp::List::create(
      Rcpp::Named("visits") = visits,
      Rcpp::Named("final") = final ? Rcpp::RObject(last) : Rcpp::RObject(R_NilValue),
      Rcpp::Named("on_frame") = on_frame, Rcpp::Named("seed") = std::to_string(seed),
      Rcpp::Named("warning") = warning_of(inputs->study));
}

namespace {

// The chances of death of a call, row by row, frame included (NULL: none),
// checked with the study before the walk, in the mortality file's words.
density_mortality mortality_of(const density_study& study,
                               const Rcpp::Nullable<Rcpp::NumericVector>& mortality,
                               Rcpp::NumericVector* chances) {
  density_mortality dying;
  if (mortality.isNotNull()) {
    *chances = Rcpp::NumericVector(mortality.get());
    if (chances->size() != R_xlen_t(study.rows * study.columns)) {
      stop_with("mortality has no rows x columns values");
    }
    dying.chances = chances->begin();
  }
  stop_on(check_density_call(study, dying));
  return dying;
}

}  // namespace

// The sampled walk with a chance of death (`mortality`, the chances row by
// row, or NULL) or with its deaths wanted: the visits of every cell, row by
// row, frame included, as doubles (exact up to 2^53), with `final` the
// points alive on each cell after the last move, with `deaths` the points
// that died on each cell, and the seed as decimal text.
// [[Rcpp::export(name = ".count_deaths")]]
Rcpp::List count_deaths_cpp(SEXP fitness, double rows, double columns, Rcpp::NumericVector x,
                            Rcpp::NumericVector y, double num_of_point, double num_of_move,
                            double shift_size, std::string seed_text, double threads, bool final,
                            Rcpp::Nullable<Rcpp::NumericVector> mortality, bool deaths) {
  const uint64_t seed = seed_of(seed_text);
  auto inputs = make_study(fitness, rows, columns, x, y, num_of_point, num_of_move, shift_size,
                           seed, threads);
  const density_study& study = inputs->study;
  Rcpp::NumericVector chances;
  const density_mortality dying = mortality_of(study, mortality, &chances);
  const auto cells = std::size_t(study.rows * study.columns);
  const auto counts = [cells](bool wanted) {
    return std::vector<uint64_t>(wanted ? std::max<std::size_t>(cells, 1) : 0);
  };
  std::vector<uint64_t> visits = counts(true), ends = counts(final), dead = counts(deaths);
  stop_on(sampled_density(study, dying, r_hooks(), visits.data(), final ? ends.data() : nullptr,
                          deaths ? dead.data() : nullptr));
  const auto as_doubles = [cells](bool wanted, const std::vector<uint64_t>& counts) {
    if (!wanted) return Rcpp::RObject(R_NilValue);
    Rcpp::NumericVector doubles(Rcpp::no_init(R_xlen_t(cells)));
    for (std::size_t i = 0; i < cells; ++i) doubles[R_xlen_t(i)] = double(counts[i]);
    return Rcpp::RObject(doubles);
  };
  return Rcpp::List::create(Rcpp::Named("visits") = as_doubles(true, visits),
                            Rcpp::Named("final") = as_doubles(final, ends),
                            Rcpp::Named("deaths") = as_doubles(deaths, dead),
                            Rcpp::Named("seed") = std::to_string(seed),
                            Rcpp::Named("warning") = warning_of(study));
}

// The expected visits of every cell, row by row, frame included, with
// `final` the expected points alive on each cell after the last move, with
// `deaths` the expected deaths on each cell (`mortality` as above); no seed.
// [[Rcpp::export(name = ".expected_visits")]]
Rcpp::List expected_visits_cpp(SEXP fitness, double rows, double columns, Rcpp::NumericVector x,
                               Rcpp::NumericVector y, double num_of_point, double num_of_move,
                               double shift_size, double threads, bool final,
                               Rcpp::Nullable<Rcpp::NumericVector> mortality, bool deaths) {
  auto inputs =
      make_study(fitness, rows, columns, x, y, num_of_point, num_of_move, shift_size, 0, threads);
  const density_study& study = inputs->study;
  Rcpp::NumericVector chances;
  const density_mortality dying = mortality_of(study, mortality, &chances);
  const auto cells = R_xlen_t(study.rows * study.columns);
  // R's doubles are the engine's: it writes them in place.
  Rcpp::NumericVector visits(cells), last(final ? cells : 0), dead(deaths ? cells : 0);
  stop_on(expected_density(study, dying, r_hooks(), visits.begin(), final ? last.begin() : nullptr,
                           deaths ? dead.begin() : nullptr));
  return Rcpp::List::create(
      Rcpp::Named("visits") = visits,
      Rcpp::Named("final") = final ? Rcpp::RObject(last) : Rcpp::RObject(R_NilValue),
      Rcpp::Named("deaths") = deaths ? Rcpp::RObject(dead) : Rcpp::RObject(R_NilValue),
      Rcpp::Named("warning") = warning_of(study));
}

// random_move_density's words for -seed with -exact.
// [[Rcpp::export(name = ".exact_seed_refusal")]]
std::string exact_seed_refusal_cpp() { return kExactSeedRefusal; }

// Every point's positions, its start as move 0, as columns point, move, row
// and col; refused before the walk when they would not fit in memory.
// [[Rcpp::export(name = ".record_walks")]]
Rcpp::List record_walks_cpp(SEXP fitness, double rows, double columns, Rcpp::NumericVector x,
                            Rcpp::NumericVector y, double num_of_point, double num_of_move,
                            double shift_size, std::string seed_text, double threads,
                            double bytes_per_position) {
  const uint64_t seed = seed_of(seed_text);
  auto inputs = make_study(fitness, rows, columns, x, y, num_of_point, num_of_move, shift_size,
                           seed, threads);
  const density_study& study = inputs->study;
  Status checked = check_study(study);
  stop_on(checked);
  const double points = double(points_of_share(study));
  const double moves = double(moves_of_point(study));
  const double positions = points * (moves + 1);
  if (positions > double(INT32_MAX)) {
    stop_with("rm_walk: " + std::to_string(int64_t(points)) + " points of " +
              std::to_string(int64_t(moves)) + " moves make " + std::to_string(int64_t(positions)) +
              " positions, more rows than a data frame holds (2147483647); rm_density counts "
              "their visits without keeping them");
  }
  // Beside the engine's buffer, the frame's four integer columns and the
  // caller's own.
  stop_on(check_walk_fits(
      {int64_t(points), int64_t(moves), 16 + bytes_per_position, "rm_walk", "rm_density"}));
  const auto n = std::size_t(positions);
  const auto m = std::size_t(moves);
  std::vector<int32_t> walked(std::size_t(points) * m * 2);
  stop_on(record_walks(study, r_hooks(), walked.data()));
  Rcpp::IntegerVector point(n), move(n), row(n), col(n);
  std::size_t at = 0;
  for (std::size_t j = 0; j < std::size_t(points); ++j) {
    const start_position& start = inputs->starts[j];
    point[at] = int(j);
    move[at] = 0;
    row[at] = int(start.x);
    col[at] = int(start.y);
    ++at;
    const int32_t* path = walked.data() + j * m * 2;
    for (std::size_t k = 0; k < m; ++k, ++at) {
      point[at] = int(j);
      move[at] = int(k + 1);
      row[at] = path[2 * k];
      col[at] = path[2 * k + 1];
    }
  }
  return Rcpp::List::create(Rcpp::Named("point") = point, Rcpp::Named("move") = move,
                            Rcpp::Named("row") = row, Rcpp::Named("col") = col,
                            Rcpp::Named("seed") = std::to_string(seed),
                            Rcpp::Named("warning") = warning_of(study));
}
