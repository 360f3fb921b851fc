// rm_connectivity: the walk with patches and mortality
// (connectivity/fates.h) on R's vectors: the visits, the deaths and the
// points alive on each cell after the last move, the points alive, and the
// links between patches as the columns of a data frame.
#include "connectivity/fates.h"

#include <Rcpp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bindings/fate_layers.h"
#include "conditions.h"
#include "study_call.h"

namespace {

Rcpp::NumericVector as_doubles(const std::vector<uint64_t>& counts) {
  Rcpp::NumericVector values(counts.size());
  for (std::size_t i = 0; i < counts.size(); ++i) values[R_xlen_t(i)] = double(counts[i]);
  return values;
}

// The table's columns by the CSV's names; counts as doubles (exact up to
// 2^53), the rest as R's integers and doubles.
Rcpp::List links_columns(const std::vector<link_row>& rows) {
  const auto n = R_xlen_t(rows.size());
  Rcpp::IntegerVector source(n), destination(n), median(n), p10(n), p90(n);
  Rcpp::NumericVector started(n), reached(n), share(n), low(n), high(n), mean(n);
  for (R_xlen_t k = 0; k < n; ++k) {
    const link_row& row = rows[std::size_t(k)];
    source[k] = int(row.source);
    destination[k] = int(row.destination);
    started[k] = double(row.started);
    reached[k] = double(row.reached);
    share[k] = row.share;
    low[k] = row.share_low;
    high[k] = row.share_high;
    mean[k] = row.arrival_mean;
    median[k] = int(row.arrival_median);
    p10[k] = int(row.arrival_p10);
    p90[k] = int(row.arrival_p90);
  }
  return Rcpp::List::create(Rcpp::Named("source") = source,
                            Rcpp::Named("destination") = destination,
                            Rcpp::Named("started") = started, Rcpp::Named("reached") = reached,
                            Rcpp::Named("share") = share, Rcpp::Named("share_low") = low,
                            Rcpp::Named("share_high") = high, Rcpp::Named("arrival_mean") = mean,
                            Rcpp::Named("arrival_median") = median,
                            Rcpp::Named("arrival_p10") = p10, Rcpp::Named("arrival_p90") = p90);
}

}  // namespace

// The layers row by row, frame included, of the landscape's shape (NULL:
// none); the outputs row by row.
// [[Rcpp::export(name = ".count_fates")]]
Rcpp::List count_fates_cpp(SEXP fitness, double rows, double columns, Rcpp::NumericVector x,
                           Rcpp::NumericVector y, double num_of_point, double num_of_move,
                           double shift_size, std::string seed_text, double threads,
                           Rcpp::Nullable<Rcpp::NumericVector> patches,
                           Rcpp::Nullable<Rcpp::NumericVector> mortality) {
  const uint64_t seed = seed_of(seed_text);
  auto inputs = make_study(fitness, rows, columns, x, y, num_of_point, num_of_move, shift_size,
                           seed, threads);
  const density_study& study = inputs->study;
  stop_on(check_study(study));
  const grid_shape shape{study.rows, study.columns};
  const auto cells = std::size_t(study.rows * study.columns);
  fate_layers layers;
  std::vector<int32_t> ids;
  Rcpp::NumericVector chances;
  if (patches.isNotNull()) {
    const Rcpp::NumericVector values(patches.get());
    if (std::size_t(values.size()) != cells) stop_with("patches has no rows x columns values");
    stop_on(patch_ids_of(values.begin(), shape, "patches", &ids));
    layers.patches = ids.data();
  }
  if (mortality.isNotNull()) {
    chances = Rcpp::NumericVector(mortality.get());
    if (std::size_t(chances.size()) != cells) stop_with("mortality has no rows x columns values");
    layers.mortality = chances.begin();
  }
  std::vector<uint64_t> visits(cells), deaths(cells), final_counts(cells);
  link_counts links;
  fate_outputs outputs;
  outputs.visits = visits.data();
  outputs.deaths = deaths.data();
  outputs.final_counts = final_counts.data();
  outputs.links = layers.patches != nullptr ? &links : nullptr;
  stop_on(count_fates(study, layers, r_hooks(), &outputs));
  return Rcpp::List::create(
      Rcpp::Named("visits") = as_doubles(visits), Rcpp::Named("deaths") = as_doubles(deaths),
      Rcpp::Named("final") = as_doubles(final_counts), Rcpp::Named("alive") = double(outputs.alive),
      Rcpp::Named("links") = links_columns(links.rows()),
      Rcpp::Named("seed") = std::to_string(seed), Rcpp::Named("warning") = warning_of(study));
}
