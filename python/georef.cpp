// What the package's raster route needs from the georeference library, the
// code random_move_gis import takes a raster and places start sites with: a
// band framed as a fitness grid (NoData never entered, a value no fitness
// can be refused in the import's words), map points placed in the cells
// that hold them by the inverse of the geotransform, the centres of cells
// on the map, and a patch or mortality raster placed on a landscape
// raster's grid as the import places it. The Python side only reads the raster and its
// coordinate system; nothing here is placed twice.
#include "georef/georef.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bindings/stuck_starts.h"
#include "georef/cell_values.h"
#include "georef/frame.h"
#include "georef/layer_placement.h"
#include "georef/sites.h"
#include "python/arrays.h"
#include "python/errors.h"
#include "python/module_parts.h"

namespace {

// GDAL's six coefficients, as affine's to_gdal() gives them.
using coefficients = std::array<double, 6>;

georef grid_of(const coefficients& transform, int64_t rows, int64_t columns) {
  georef grid;
  grid.transform = transform;
  grid.rows = rows;
  grid.columns = columns;
  return grid;
}

// An n x 2 array of map coordinates as C-contiguous float64.
py::array_t<double> points_from(py::handle object, const char* what) {
  auto points = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(object);
  if (!points) throw py::error_already_set();
  if (points.ndim() != 2 || points.shape(1) != 2) {
    raise_value_error(std::string(what) + " must be an n x 2 array of map coordinates");
  }
  return points;
}

// The band's values in a zero frame, float64 (rows + 2) x (columns + 2):
// NoData (`valid` 0, when given) and NaN become 0; each other value is a
// fitness or, with `resistance`, the inverse of one (the import's -values);
// a value that cannot be so is refused as the import refuses it, naming the
// raster, band and cell.
// A band of float32 or integer values framed in its own type, a row at a
// time through the float64 framing (so the policy and its refusals are
// the same): a fitness the policy keeps is the value itself or 0.
template <class T>
framed_rows frame_in_type(const T* in, const unsigned char* valid, int64_t rows, int64_t columns,
                          T* out) {
  std::vector<double> row_in(static_cast<std::size_t>(columns));
  std::vector<double> row_out(static_cast<std::size_t>(columns + 2));
  for (int64_t row = 0; row < rows; ++row) {
    const T* from = in + row * columns;
    for (int64_t c = 0; c < columns; ++c) row_in[std::size_t(c)] = static_cast<double>(from[c]);
    const raster_rows one{row_in.data(), valid == nullptr ? nullptr : valid + row * columns, 1,
                          columns};
    framed_rows done = add_frame(one, value_policy::kFitness, row_out.data());
    if (done.reason != nullptr) {
      done.refused_row = row;
      return done;
    }
    T* line = out + row * (columns + 2);
    // A kept value's fitness is the value itself (NaN and NoData 0): the
    // value is copied, never converted back from its double.
    line[0] = line[columns + 1] = T{0};
    for (int64_t c = 0; c < columns; ++c) {
      line[c + 1] = row_out[std::size_t(c + 1)] == 0 ? T{0} : from[c];
    }
  }
  return {};
}

py::array frame_raster(py::handle values, py::handle valid, const coefficients& transform,
                       const std::string& name, int64_t band, bool resistance) {
  // float32 and integer bands of fitness stay in their type: no float64
  // copy. A resistance's inverse is no value of its band: it is float64.
  const typed_fitness_input typed = typed_fitness_from(values, "fitness");
  if (typed.values.type != fitness_type::f64 && !resistance) {
    py::array_t<unsigned char> valid_bytes;
    if (!valid.is_none()) {
      valid_bytes =
          py::array_t<unsigned char, py::array::c_style | py::array::forcecast>::ensure(valid);
      if (!valid_bytes) throw py::error_already_set();
      if (valid_bytes.ndim() != 2 || valid_bytes.shape(0) != typed.rows ||
          valid_bytes.shape(1) != typed.columns) {
        raise_value_error("the valid cells of " + name + " must have its shape");
      }
    }
    const py::ssize_t rows = typed.rows + 2, columns = typed.columns + 2;
    py::array framed(py::dtype(std::string(fitness_type_name(typed.values.type))),
                     std::vector<py::ssize_t>{rows, columns});
    const unsigned char* valid_data = valid.is_none() ? nullptr : valid_bytes.data();
    framed_rows done;
    {
      py::gil_scoped_release unlocked;
      std::memset(framed.mutable_data(), 0, framed.nbytes());
      done = with_values(typed.values, [&](const auto* in) {
        using T = std::remove_cv_t<std::remove_pointer_t<decltype(in)>>;
        return frame_in_type(in, valid_data, typed.rows, typed.columns,
                             static_cast<T*>(framed.mutable_data()) + columns);
      });
    }
    if (done.reason != nullptr) {
      raise_value_error(refused_value_text(
          name, band, grid_of(transform, typed.rows, typed.columns), done.refused_row,
          done.refused_column, done.refused_value, done.reason));
    }
    return framed;
  }
  const fitness_input cells = fitness_from(values, "fitness");
  py::array_t<unsigned char> valid_bytes;
  if (!valid.is_none()) {
    valid_bytes =
        py::array_t<unsigned char, py::array::c_style | py::array::forcecast>::ensure(valid);
    if (!valid_bytes) throw py::error_already_set();
    if (valid_bytes.ndim() != 2 || valid_bytes.shape(0) != cells.rows ||
        valid_bytes.shape(1) != cells.columns) {
      raise_value_error("the valid cells of " + name + " must have its shape");
    }
  }
  const py::ssize_t rows = cells.rows + 2, columns = cells.columns + 2;
  py::array_t<double> framed(std::vector<py::ssize_t>{rows, columns});
  double* out = framed.mutable_data();
  const raster_rows band_rows{cells.data, valid.is_none() ? nullptr : valid_bytes.data(),
                              cells.rows, cells.columns};
  framed_rows done;
  {
    py::gil_scoped_release unlocked;
    std::memset(out, 0, sizeof(double) * static_cast<std::size_t>(rows * columns));
    done = add_frame(band_rows, resistance ? value_policy::kResistance : value_policy::kFitness,
                     out + columns);
  }
  if (done.reason != nullptr) {
    raise_value_error(refused_value_text(name, band, grid_of(transform, cells.rows, cells.columns),
                                         done.refused_row, done.refused_column, done.refused_value,
                                         done.reason));
  }
  return framed;
}

// The cells (int64 n x 2, the raster's row and column) holding the map
// points `at`, in the raster's coordinate system; `given` are the points as
// the caller gave them, before any reprojection into `srs` (the raster's
// system, by name), which failed for a point whose `at` is not finite, for
// `reason` when the first of them is known. With them the one warning for
// the points on cells of `framed` of fitness 0, "" for none. As in the
// import, every point is brought over before any is placed.
std::pair<py::array, std::string> place_sites_of(py::handle at_object, py::handle given_object,
                                                 const coefficients& transform,
                                                 py::handle framed_object,
                                                 const std::string& points,
                                                 const std::string& raster, const std::string& srs,
                                                 const std::string& reason) {
  const py::array_t<double> at = points_from(at_object, "the placed points");
  const py::array_t<double> given = points_from(given_object, "starts");
  const typed_fitness_input land = typed_fitness_from(framed_object, "fitness");
  const py::ssize_t n = at.shape(0);
  if (given.shape(0) != n) raise_value_error("as many points as placed points are needed");
  const georef grid = grid_of(transform, land.rows - 2, land.columns - 2);
  std::vector<int64_t> cells(static_cast<std::size_t>(n) * 2);
  std::string first;
  int64_t stuck = 0;
  std::vector<site> sites(static_cast<std::size_t>(n));
  for (py::ssize_t k = 0; k < n; ++k) {
    site& point = sites[std::size_t(k)];
    point.number = static_cast<int64_t>(k) + 1;
    point.in_file = {given.at(k, 0), given.at(k, 1)};
    point.at = {at.at(k, 0), at.at(k, 1)};
    const double coordinates[] = {point.in_file.x, point.in_file.y};
    for (int axis = 0; axis < 2; ++axis) {
      if (!std::isfinite(coordinates[axis])) {
        raise_value_error(points + " point " + std::to_string(point.number) + ": " +
                          (axis == 0 ? "x " : "y ") + number_text(coordinates[axis]) +
                          " is not a number");
      }
    }
    if (!std::isfinite(point.at.x) || !std::isfinite(point.at.y)) {
      point.at = point.in_file;
      raise_value_error(points + " " + site_name(point) + " cannot be brought into " + srs + ": " +
                        (reason.empty() ? "outside the area the transformation covers" : reason));
    }
  }
  for (py::ssize_t k = 0; k < n; ++k) {
    const site& point = sites[std::size_t(k)];
    int64_t row = 0, column = 0;
    check_status(place_site(grid, point, points, raster, &row, &column));
    cells[std::size_t(2 * k)] = row;
    cells[std::size_t(2 * k + 1)] = column;
    if (value_at(land.values, (row + 1) * land.columns + column + 1) == 0 && stuck++ == 0) {
      first = never_moves_text(points, point, row, column);
    }
  }
  return {owning_array(std::move(cells), {n, 2}),
          stuck == 0 ? std::string() : stuck_starts_text(first, stuck)};
}

// The map coordinates (float64 n x 2, x and y) of the centres of cells (row,
// column).
py::array cell_centres_of(py::handle cells_object, const coefficients& transform) {
  const py::array_t<int64_t> cells = starts_from(cells_object);
  const py::ssize_t n = cells.shape(0);
  const georef grid = grid_of(transform, 0, 0);
  std::vector<double> centres(static_cast<std::size_t>(n) * 2);
  for (py::ssize_t k = 0; k < n; ++k) {
    const map_point centre = cell_centre(grid, cells.at(k, 0), cells.at(k, 1));
    centres[std::size_t(2 * k)] = centre.x;
    centres[std::size_t(2 * k + 1)] = centre.y;
  }
  return owning_array(std::move(centres), {n, 2});
}

// A layer raster beside a raster landscape, in its coordinate system,
// placed on the landscape's grid as random_move_gis import places a layer
// raster (georef/layer_placement.h): float64 (rows + 2) x (columns + 2) with
// the frame 0, NoData (`valid` false) and centres outside 0; and the
// import's warning of the cells outside, or "".
py::tuple place_layer_of(py::handle values_object, py::handle valid_object,
                         const coefficients& layer_transform,
                         const coefficients& landscape_transform, int64_t rows, int64_t columns,
                         const std::string& landscape, const std::string& layer,
                         const std::string& meaning) {
  const auto values =
      py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values_object);
  if (!values) throw py::error_already_set();
  if (values.ndim() != 2) raise_value_error(layer + " must be a raster of rows and columns");
  py::array_t<unsigned char> valid;
  if (!valid_object.is_none()) {
    valid =
        py::array_t<unsigned char, py::array::c_style | py::array::forcecast>::ensure(valid_object);
    if (!valid) throw py::error_already_set();
    if (valid.ndim() != 2 || valid.shape(0) != values.shape(0) ||
        valid.shape(1) != values.shape(1)) {
      raise_value_error("the valid cells of " + layer + " must have its shape");
    }
  }
  const georef on = grid_of(landscape_transform, rows, columns);
  const georef from = grid_of(layer_transform, values.shape(0), values.shape(1));
  std::vector<double> framed(static_cast<std::size_t>((rows + 2) * (columns + 2)), 0);
  const layer_placing placing = place_layer(
      on, from, values.data(), valid_object.is_none() ? nullptr : valid.data(), framed.data());
  return py::make_tuple(
      owning_array(std::move(framed), {rows + 2, columns + 2}),
      outside_warning(landscape, layer, rows * columns, placing.outside, meaning.c_str()));
}

}  // namespace

void add_georef(py::module_& m) {
  m.def("frame_raster", &frame_raster, py::arg("values"), py::arg("valid"), py::arg("transform"),
        py::arg("name"), py::arg("band"), py::arg("resistance") = false,
        "frame_raster(values, valid, transform, name, band, resistance=False) -> landscape, "
        "NoData 0, in the values' type when the walk reads it in place, else float64");
  m.def("place_sites", &place_sites_of, py::arg("at"), py::arg("given"), py::arg("transform"),
        py::arg("fitness"), py::arg("points"), py::arg("raster"), py::arg("srs"), py::arg("reason"),
        "place_sites(at, given, transform, fitness, points, raster, srs, reason) -> (int64 n x 2 "
        "cells, warning)");
  m.def("place_layer", &place_layer_of, py::arg("values"), py::arg("valid"),
        py::arg("layer_transform"), py::arg("landscape_transform"), py::arg("rows"),
        py::arg("columns"), py::arg("landscape"), py::arg("layer"), py::arg("meaning"),
        "place_layer(values, valid, layer_transform, landscape_transform, rows, columns, "
        "landscape, layer, meaning) -> (float64 framed layer on the landscape's grid, warning)");
  m.def("cell_centres", &cell_centres_of, py::arg("cells"), py::arg("transform"),
        "cell_centres(cells, transform) -> float64 n x 2 map x, y of the cells' centres");
}
