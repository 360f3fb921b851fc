// Where a raster's cells lie on the map: its geotransform, north-up or
// rotated, and the way back from map coordinates to the cell holding them.
#ifndef RANDOM_MOVE_GEOREF_GEOREF_H_
#define RANDOM_MOVE_GEOREF_GEOREF_H_

#include <array>
#include <cstdint>
#include <string>

struct map_point {
  double x = 0;
  double y = 0;
};

// GDAL's six coefficients: map x = t[0] + column * t[1] + row * t[2] and
// map y = t[3] + column * t[4] + row * t[5], column and row counted in
// cells from the raster's top left corner. A raster without one has the
// identity, so that map coordinates are cell coordinates.
struct georef {
  std::array<double, 6> transform = {0, 1, 0, 0, 0, 1};
  int64_t rows = 0;
  int64_t columns = 0;
};

// The map coordinates of a position given in cells (fractions allowed).
map_point map_at(const georef& raster, double row, double column);

// The centre of cell (row, column), which may lie outside the raster.
inline map_point cell_centre(const georef& raster, int64_t row, int64_t column) {
  return map_at(raster, double(row) + 0.5, double(column) + 0.5);
}

// The coordinates of the centre of cell (row, column): "x, y".
std::string map_text(const georef& raster, int64_t row, int64_t column);

// The cell that holds `point`: cells include their top and left edges. False
// when the point lies outside the raster or the transform has no inverse.
bool cell_of(const georef& raster, map_point point, int64_t* row, int64_t* column);

// The position of `point` in cells of the raster's own grid, fractions
// kept; false when the transform has no inverse.
bool cell_position(const georef& raster, map_point point, double* row, double* column);

// Why `point` lies outside, after "lies outside FILE": ", whose extent is x
// from A to B and y from C to D" for a north-up raster; for a rotated one,
// where it falls in the raster's columns and rows against their ranges,
// since a box on the map around a rotated raster holds points outside it.
std::string outside_text(const georef& raster, map_point point);

// "x from A to B and y from C to D", the smallest box around the corners.
std::string extent_text(const georef& raster);

// The length of a cell's two sides in map units; they differ from t[1] and
// -t[5] when the raster is rotated.
double cell_width(const georef& raster);
double cell_height(const georef& raster);
inline bool is_rotated(const georef& raster) {
  return raster.transform[2] != 0 || raster.transform[4] != 0;
}

// A double in its shortest form that reads back as the same value, without
// an exponent in the range of map coordinates.
std::string number_text(double value);

#endif  // RANDOM_MOVE_GEOREF_GEOREF_H_
