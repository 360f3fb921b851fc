// add_frame: a landscape from an array of interior cells, such as a raster's
// band, with the zero frame one cell wide that the walk needs around it,
// framed by the georeference library with every value kept as it is.
#include <cstring>

#include "georef/frame.h"
#include "python/arrays.h"
#include "python/module_parts.h"

namespace {

py::array frame_interior(py::handle interior) {
  const fitness_input cells = fitness_from(interior, "interior");
  const py::ssize_t rows = cells.rows + 2, columns = cells.columns + 2;
  py::array_t<double> framed(std::vector<py::ssize_t>{rows, columns});
  double* out = framed.mutable_data();
  std::memset(out, 0, sizeof(double) * static_cast<std::size_t>(rows * columns));
  const raster_rows values{cells.data, nullptr, cells.rows, cells.columns};
  add_frame(values, value_policy::kAsGiven, out + columns);
  return framed;
}

}  // namespace

void add_landscape(py::module_& m) {
  m.def("add_frame", &frame_interior, py::arg("interior"),
        R"(add_frame(interior) -> numpy.ndarray of float64, (rows + 2) x (columns + 2)

Returns the landscape `interior` with a zero frame around it.

`interior` is any 2-D array of real numbers, rows x columns, such as a band
of a raster; the result is float64, (rows + 2) x (columns + 2), with the
values in place and zeros all around. Interior coordinate (0, 0) is then the
raster's first pixel. Values are kept as they are: give nodata cells the
fitness 0 first if points must not enter them.)");
}
