// A terra raster's band read by the package itself, from the file terra
// reads it from, framed as a fitness grid in the band's own element type
// (georef/gdal/typed_band.h): a float32 band costs 4 bytes a cell, with no
// R double vector of the landscape. R holds the grid as an external pointer
// in place of the framed values; every function that takes a landscape's
// values takes either.
#ifndef RANDOMMOVE_RASTER_BAND_H_
#define RANDOMMOVE_RASTER_BAND_H_

#include <Rcpp.h>

#include "grid/fitness_values.h"

// The framed values of `fitness`, read in place: an integer vector as
// int32, a numeric one as float64, a band grid in its own type; *size
// is the number of cells. Anything else is an R error.
fitness_view landscape_values(SEXP fitness, R_xlen_t* size);

// Whether interior cell `i` (row by row, no frame) of the raster behind
// `no_data` holds no value: `no_data` is a logical vector of the raster's
// cells or a band grid.
class no_value_cells {
 public:
  explicit no_value_cells(SEXP no_data);
  bool operator()(R_xlen_t i) const;

 private:
  const int* logical_ = nullptr;
  const void* band_ = nullptr;
};

#endif  // RANDOMMOVE_RASTER_BAND_H_
