// Map coordinates of cells and the inverse of the geotransform.
#include "georef/georef.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

map_point map_at(const georef& raster, double row, double column) {
  const auto& t = raster.transform;
  return {t[0] + column * t[1] + row * t[2], t[3] + column * t[4] + row * t[5]};
}

std::string map_text(const georef& raster, int64_t row, int64_t column) {
  const map_point centre = cell_centre(raster, row, column);
  return number_text(centre.x) + ", " + number_text(centre.y);
}

// Solves map_at's two equations for column and row by Cramer's rule. With t = {500000, 30, 0,
// 4650000, 0, -30} the determinant is -900; the point (500060, 4649985) gives dx = 60 and dy =
// -15, so column = -1800 / -900 = 2 and row = -450 / -900 = 0.5. Nothing is written when it
// returns false.
bool cell_position(const georef& raster, map_point point, double* row, double* column) {
  const auto& t = raster.transform;
  const double determinant = t[1] * t[5] - t[2] * t[4];
  if (determinant == 0 || !std::isfinite(determinant)) return false;
  const double dx = point.x - t[0];
  const double dy = point.y - t[3];
  *column = (dx * t[5] - dy * t[2]) / determinant;
  *row = (dy * t[1] - dx * t[4]) / determinant;
  return true;
}

// Positions are known to be zero or more before the cast, so cutting off the fraction rounds down:
// column 2.0, a left edge, belongs to column 2. On false, row and column keep the caller's values.
bool cell_of(const georef& raster, map_point point, int64_t* row, int64_t* column) {
  double cell_row = 0, cell_column = 0;
  if (!cell_position(raster, point, &cell_row, &cell_column)) return false;
  // The comparisons also refuse NaN, which no cell holds.
  if (!(cell_column >= 0 && cell_column < double(raster.columns) && cell_row >= 0 &&
        cell_row < double(raster.rows))) {
    return false;
  }
  // A point a rounding error short of the far edge still lies inside.
  *column = std::min(int64_t(cell_column), raster.columns - 1);
  *row = std::min(int64_t(cell_row), raster.rows - 1);
  return true;
}

namespace {

// `value` with one decimal, or more where one would put a position outside
// [0, end] onto its edge.
std::string position_text(double value, double end) {
  char text[64];
  for (int decimals = 1;; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    const double shown = std::strtod(text, nullptr);
    const bool outside = value < 0 || value >= end;
    // Adds decimals until the text reads back as outside too. For -0.04 one decimal gives "-0.0",
    // which is not below 0, so "-0.04" is returned. Six decimals end the loop however close the
    // value is to the edge.
    if (decimals == 6 || !outside || shown < 0 || shown >= end) return text;
  }
}

}  // namespace

std::string outside_text(const georef& raster, map_point point) {
  double row = 0, column = 0;
  // A rotated raster whose transform has no inverse has no position to show, so it falls back to
  // the extent.
  if (!is_rotated(raster) || !cell_position(raster, point, &row, &column)) {
    return ", whose extent is " + extent_text(raster);
  }
  const double columns = double(raster.columns), rows = double(raster.rows);
  return ": it falls on column " + position_text(column, columns) + ", row " +
         position_text(row, rows) + " of the raster's own grid, whose columns run from 0 to " +
         std::to_string(raster.columns) + " and rows from 0 to " + std::to_string(raster.rows);
}

std::string extent_text(const georef& raster) {
  const double rows = double(raster.rows);
  const double columns = double(raster.columns);
  // All four corners are needed, since in a rotated raster any of them may hold an extreme of x or
  // y.
  const map_point corners[] = {map_at(raster, 0, 0), map_at(raster, 0, columns),
                               map_at(raster, rows, 0), map_at(raster, rows, columns)};
  double min_x = corners[0].x, max_x = corners[0].x, min_y = corners[0].y, max_y = corners[0].y;
  for (const map_point& corner : corners) {
    min_x = std::min(min_x, corner.x);
    max_x = std::max(max_x, corner.x);
    min_y = std::min(min_y, corner.y);
    max_y = std::max(max_y, corner.y);
  }
  return "x from " + number_text(min_x) + " to " + number_text(max_x) + " and y from " +
         number_text(min_y) + " to " + number_text(max_y);
}

// One column along moves the map point by (t[1], t[4]), so the width is the length of that step;
// cell_height does the same for one row.
double cell_width(const georef& raster) {
  return std::hypot(raster.transform[1], raster.transform[4]);
}

double cell_height(const georef& raster) {
  return std::hypot(raster.transform[2], raster.transform[5]);
}

std::string number_text(double value) {
  // Map coordinates read better without an exponent; the form stays the
  // shortest that reads back as the same double.
  const double size = std::fabs(value);
  // Without the fixed format to_chars picks the shorter form, and 500000 would come out as 5e+05.
  // NaN and infinity fail these comparisons and take the general form.
  const bool plain = size == 0 || (size >= 1e-4 && size < 1e15);
  char digits[400];
  const auto end =
      plain ? std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed).ptr
            : std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}
