// The nearest cell is the one that holds the centre, by the inverse of the
// layer's geotransform (georef.h's cell_of).
#include "georef/layer_placement.h"

#include <algorithm>
#include <cmath>

bool same_grid(const georef& a, const georef& b) {
  if (a.rows != b.rows || a.columns != b.columns) return false;
  // The tolerance scales with the larger map step of a cell: for 30 m cells it is 3e-8 m. It
  // applies to the origin as well as to the cell steps, so a layer shifted by half a cell is
  // another grid.
  const double cell = std::max(std::fabs(a.transform[1]) + std::fabs(a.transform[2]),
                               std::fabs(a.transform[4]) + std::fabs(a.transform[5]));
  for (std::size_t i = 0; i < 6; ++i) {
    if (std::fabs(a.transform[i] - b.transform[i]) > 1e-9 * cell) return false;
  }
  return true;
}

bool layer_cell_under(const georef& layer, bool same, int64_t row, int64_t column, map_point centre,
                      int64_t* layer_row, int64_t* layer_column) {
  if (same) {
    *layer_row = row;
    *layer_column = column;
    return true;
  }
  return cell_of(layer, centre, layer_row, layer_column);
}

// Copies into `framed`, of (rows + 2) x (columns + 2) cells, the layer's value under each
// landscape cell's centre. Frame cells and cells counted as outside or no_data are not written, so
// the caller must fill `framed` beforehand. `values` and `valid` follow the layer's own grid, row
// by row without a frame; a null `valid` means that every cell has a value.
layer_placing place_layer(const georef& landscape, const georef& layer, const double* values,
                          const unsigned char* valid, double* framed) {
  layer_placing placing;
  placing.same = same_grid(layer, landscape);
  const int64_t width = landscape.columns + 2;
  for (int64_t row = 0; row < landscape.rows; ++row) {
    for (int64_t column = 0; column < landscape.columns; ++column) {
      int64_t at_row = 0, at_column = 0;
      if (!layer_cell_under(layer, placing.same, row, column, cell_centre(landscape, row, column),
                            &at_row, &at_column)) {
        ++placing.outside;
        continue;
      }
      const auto at = static_cast<std::size_t>(at_row * layer.columns + at_column);
      if (valid != nullptr && valid[at] == 0) {
        ++placing.no_data;
        continue;
      }
      // With 5 landscape columns the width is 7, so cell (0, 0) goes to index 8.
      framed[(row + 1) * width + column + 1] = values[at];
    }
  }
  return placing;
}

// Returns an empty string when no centre lies outside, so the caller can print the result as it
// is; otherwise the line end is included.
std::string outside_warning(const std::string& landscape, const std::string& layer,
                            int64_t landscape_cells, int64_t outside, const char* meaning) {
  if (outside == 0) return {};
  return "warning: " + std::to_string(outside) + " of " + std::to_string(landscape_cells) +
         " cells of " + landscape + " have their centre outside " + layer + ": " + meaning +
         " there\n";
}
