// Where a layer raster's cells lie under a landscape's cells: each
// landscape cell takes the value of the layer's cell that holds its centre
// (the nearest cell), and on the landscape's own grid (the same size and
// geotransform, within 10^-9 of a cell) the cell itself. random_move_gis
// import -patches/-mortality and random_move_density -raster take a layer
// raster so (georef/gdal/landscape_layers.h, which first brings the centres
// into the layer's coordinate system when it has another), and the Python
// module and the R package take a raster layer beside a raster landscape
// the same way, so that every door puts the same value on every cell.
//
// Values only: safe on any thread.
#ifndef RANDOM_MOVE_GEOREF_LAYER_PLACEMENT_H_
#define RANDOM_MOVE_GEOREF_LAYER_PLACEMENT_H_

#include <cstdint>
#include <string>

#include "georef/georef.h"

// Whether `a` and `b` are the same grid.
bool same_grid(const georef& a, const georef& b);

// The layer's cell under landscape cell (row, column), whose centre is
// `centre` in the layer's coordinate system: the cell itself when `same`
// (same_grid), else the layer's cell that holds `centre`. False when the
// centre lies outside the layer.
bool layer_cell_under(const georef& layer, bool same, int64_t row, int64_t column, map_point centre,
                      int64_t* layer_row, int64_t* layer_column);

// How a layer was placed, for its warnings.
struct layer_placing {
  bool same = false;    // on the landscape's grid
  int64_t no_data = 0;  // landscape cells on a NoData cell of the layer
  int64_t outside = 0;  // landscape cells whose centre lies outside it
};

// A layer raster in the landscape's coordinate system (`values` row by
// row, `valid` a byte a cell, 0 for NoData, or null) placed on the
// landscape's grid into `framed`, (rows + 2) x (columns + 2) values with
// the frame, which the caller has zeroed: NoData and centres outside give 0.
layer_placing place_layer(const georef& landscape, const georef& layer, const double* values,
                          const unsigned char* valid, double* framed);

// "warning: 4 of 24 cells of land.tif have their centre outside fine.tif:
// no patch there\n" (`meaning`: "no patch", "chance 0"); empty for none.
std::string outside_warning(const std::string& landscape, const std::string& layer,
                            int64_t landscape_cells, int64_t outside, const char* meaning);

#endif  // RANDOM_MOVE_GEOREF_LAYER_PLACEMENT_H_
