// A terra raster's values as a fitness grid, map points as its cells, and a
// patch or mortality raster on its grid, by the georeference library that
// random_move_gis uses: a value is taken or refused as the import takes a
// fitness, a point is placed by the inverse of the geotransform, so a
// rotated raster places points right, and a layer's cell is the one under
// each cell's centre, as the import takes a layer raster.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bindings/stuck_starts.h"
#include "conditions.h"
#include "georef/cell_values.h"
#include "georef/frame.h"
#include "georef/georef.h"
#include "georef/layer_placement.h"
#include "georef/sites.h"
#include "raster_band.h"

namespace {

georef raster_georef(const Rcpp::NumericVector& transform, double rows, double columns) {
  if (transform.size() != 6) stop_with("a geotransform has 6 coefficients");
  georef raster;
  for (int k = 0; k < 6; ++k) raster.transform[std::size_t(k)] = transform[k];
  raster.rows = static_cast<int64_t>(rows);
  raster.columns = static_cast<int64_t>(columns);
  return raster;
}

}  // namespace

// The raster's rows x columns values (row by row) in a zero frame, row by
// row: NA and NaN become 0, a value no fitness can be is refused with the
// import's text.
// [[Rcpp::export(name = ".frame_raster")]]
Rcpp::NumericVector frame_raster_cpp(Rcpp::NumericVector values, double rows, double columns,
                                     Rcpp::NumericVector transform, std::string name) {
  const georef raster = raster_georef(transform, rows, columns);
  const int64_t r = raster.rows, c = raster.columns;
  if (values.size() != r * c) stop_with(name + " holds a number of values other than its cells");
  Rcpp::NumericVector framed((r + 2) * (c + 2));  // zero
  const raster_rows cells{values.begin(), nullptr, r, c};
  const framed_rows done = add_frame(cells, value_policy::kFitness, framed.begin() + (c + 2));
  if (done.reason != nullptr) {
    stop_with(refused_value_text(name, 1, raster, done.refused_row, done.refused_column,
                                 done.refused_value, done.reason));
  }
  return framed;
}

// The cells holding map points `at` (in the raster's system; `in_file` as
// given), with the one warning for the points on cells of fitness 0 ("" for
// none): the first named as random_move_gis import names it, the others
// counted.
// [[Rcpp::export(name = ".place_sites")]]
Rcpp::List place_sites_cpp(Rcpp::NumericVector at_x, Rcpp::NumericVector at_y,
                           Rcpp::NumericVector in_x, Rcpp::NumericVector in_y,
                           Rcpp::NumericVector transform, double rows, double columns, SEXP framed,
                           std::string points_name, std::string raster_name) {
  const georef raster = raster_georef(transform, rows, columns);
  R_xlen_t size = 0;
  const fitness_view land = landscape_values(framed, &size);
  const R_xlen_t n = at_x.size();
  Rcpp::IntegerVector row(n), col(n);
  std::string first;
  int64_t stuck = 0;
  for (R_xlen_t k = 0; k < n; ++k) {
    site point;
    point.at = {at_x[k], at_y[k]};
    point.in_file = {in_x[k], in_y[k]};
    point.number = static_cast<int64_t>(k) + 1;
    int64_t r = 0, c = 0;
    stop_on(place_site(raster, point, points_name, raster_name, &r, &c));
    row[k] = static_cast<int>(r);
    col[k] = static_cast<int>(c);
    if (value_at(land, (r + 1) * (raster.columns + 2) + c + 1) == 0 && stuck++ == 0) {
      first = never_moves_text(points_name, point, r, c);
    }
  }
  return Rcpp::List::create(
      Rcpp::Named("row") = row, Rcpp::Named("col") = col,
      Rcpp::Named("warning") = stuck == 0 ? std::string() : stuck_starts_text(first, stuck));
}

// The map coordinates of the centres of cells (row, col).
// [[Rcpp::export(name = ".cell_centres")]]
Rcpp::List cell_centres_cpp(Rcpp::IntegerVector row, Rcpp::IntegerVector col,
                            Rcpp::NumericVector transform) {
  const georef raster = raster_georef(transform, 0, 0);
  const R_xlen_t n = row.size();
  Rcpp::NumericVector x(n), y(n);
  for (R_xlen_t k = 0; k < n; ++k) {
    const map_point centre = cell_centre(raster, row[k], col[k]);
    x[k] = centre.x;
    y[k] = centre.y;
  }
  return Rcpp::List::create(Rcpp::Named("x") = x, Rcpp::Named("y") = y);
}

// A layer raster's rows x columns values (row by row, NA and NaN its
// NoData) placed on the landscape raster's grid as random_move_gis import
// places a layer raster: its framed values row by row, the frame, NoData
// and cells whose centre lies outside the layer 0, and the import's warning
// of those outside ("" for none).
// [[Rcpp::export(name = ".place_layer")]]
Rcpp::List place_layer_cpp(Rcpp::NumericVector values, Rcpp::NumericVector layer_transform,
                           double layer_rows, double layer_columns,
                           Rcpp::NumericVector landscape_transform, double rows, double columns,
                           std::string landscape_name, std::string layer_name,
                           std::string meaning) {
  const georef layer = raster_georef(layer_transform, layer_rows, layer_columns);
  const georef landscape = raster_georef(landscape_transform, rows, columns);
  if (values.size() != layer.rows * layer.columns) {
    stop_with(layer_name + " holds a number of values other than its cells");
  }
  std::vector<unsigned char> valid(static_cast<std::size_t>(values.size()));
  for (R_xlen_t k = 0; k < values.size(); ++k) valid[std::size_t(k)] = !std::isnan(values[k]);
  Rcpp::NumericVector framed((landscape.rows + 2) * (landscape.columns + 2));  // zero
  const layer_placing placing =
      place_layer(landscape, layer, values.begin(), valid.data(), framed.begin());
  return Rcpp::List::create(Rcpp::Named("values") = framed,
                            Rcpp::Named("warning") = outside_warning(
                                landscape_name, layer_name, landscape.rows * landscape.columns,
                                placing.outside, meaning.c_str()));
}
