// What rm_density, rm_walk and rm_random_starts need around a walk, from the
// bindings' glue and the sampling library, in the Python module's words: NA
// in a plain matrix refused by its first cell, one warning for the starts
// that cannot move, and random starts drawn as random_move_gis and the
// Python module draw them for the same seed.
#include <cstdint>
#include <string>
#include <vector>

#include "base/option_value.h"
#include "bindings/no_data.h"
#include "bindings/stuck_starts.h"
#include "conditions.h"
#include "platform/crypto_random.h"
#include "raster_band.h"
#include "sampling/random_starts.h"

// Refuses a matrix (`values` row by row) holding NA or NaN, naming the first
// such cell as R indexes it.
// [[Rcpp::export(name = ".refuse_no_data")]]
void refuse_no_data_cpp(SEXP fitness, double rows, double columns) {
  array_cell cell;
  if (TYPEOF(fitness) == INTSXP) {
    // An integer matrix's NA is its one value of no number.
    const int* values = INTEGER(fitness);
    for (R_xlen_t i = 0; i < Rf_xlength(fitness); ++i) {
      if (values[i] == NA_INTEGER) {
        cell = {int64_t(i) / int64_t(columns), int64_t(i) % int64_t(columns)};
        stop_with(no_data_text("fitness", cell, 1, "NA"));
      }
    }
    return;
  }
  const Rcpp::NumericVector values(fitness);
  if (!first_nan(values.begin(), int64_t(rows), int64_t(columns), &cell)) return;
  const double value = values[R_xlen_t(cell.row * int64_t(columns) + cell.column)];
  stop_with(no_data_text("fitness", cell, 1, R_IsNA(value) ? "NA" : "NaN"));
}

// The one warning for the start cells (interior x, y) on cells of fitness 0
// of the framed landscape, or "".
// [[Rcpp::export(name = ".stuck_cells")]]
std::string stuck_cells_cpp(SEXP fitness, double rows, double columns, Rcpp::NumericVector x,
                            Rcpp::NumericVector y) {
  // int32, float64 or a band grid, read in place.
  R_xlen_t size = 0;
  const fitness_view values = landscape_values(fitness, &size);
  std::vector<start_position> starts(std::size_t(x.size()));
  for (R_xlen_t k = 0; k < x.size(); ++k) {
    starts[std::size_t(k)] = {static_cast<int64_t>(x[k]), static_cast<int64_t>(y[k])};
  }
  const stuck_starts found = find_stuck_starts(values, int64_t(rows), int64_t(columns),
                                               starts.data(), int64_t(starts.size()));
  if (found.count == 0) return "";
  return stuck_starts_text(stuck_cell_text(found.first, starts[std::size_t(found.first)],
                                           int64_t(rows), int64_t(columns)),
                           found.count);
}

// `count` start cells drawn among the cells of positive fitness (uniformly,
// or by `weights` row by row, frame included, when given), as columns x and
// y, with the seed as decimal text.
// [[Rcpp::export(name = ".random_starts")]]
Rcpp::List random_starts_cpp(Rcpp::NumericVector values, double rows, double columns, double count,
                             std::string seed_text, Rcpp::Nullable<Rcpp::NumericVector> weights) {
  uint64_t seed = 0;
  if (seed_text.empty()) {
    stop_on(random_u64(&seed));
  } else {
    const std::string refusal = parse_uint_option("seed", seed_text, &seed);
    if (!refusal.empty()) stop_with(refusal);
  }
  Rcpp::NumericVector by;
  if (weights.isNotNull()) by = Rcpp::NumericVector(weights.get());
  std::vector<start_position> starts;
  stop_on(draw_random_starts(
      {values.begin(), int64_t(rows), int64_t(columns), weights.isNotNull() ? by.begin() : nullptr,
       static_cast<int64_t>(count), seed},
      &starts));
  Rcpp::IntegerVector x(starts.size()), y(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    x[R_xlen_t(k)] = int(starts[k].x);
    y[R_xlen_t(k)] = int(starts[k].y);
  }
  return Rcpp::List::create(Rcpp::Named("row") = x, Rcpp::Named("col") = y,
                            Rcpp::Named("seed") = std::to_string(seed));
}
