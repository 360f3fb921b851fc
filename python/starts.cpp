// What the package's wrappers need around a walk, from the bindings' glue
// and the engine: a seed of the operating system's, the starts that cannot
// move and the warning that names them, and the programs' progress text.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <utility>

#include "bindings/stuck_starts.h"
#include "density/density_engine.h"
#include "movement/progress.h"
#include "python/arrays.h"
#include "python/errors.h"
#include "python/module_parts.h"

namespace {

py::int_ draw_seed() {
  uint64_t seed = 0;
  const Status status = random_seed(&seed);
  if (!status.is_ok()) raise_os_error(status.message(), 0);
  return py::int_(seed);
}

// (count, first): the starts on cells of fitness 0 and the index of the
// first; starts off the landscape are left to the study's checks.
std::pair<int64_t, int64_t> find_stuck(py::handle fitness, py::handle starts) {
  const fitness_input land = fitness_from(fitness, "fitness");
  const py::array_t<int64_t> cells = starts_from(starts);
  const stuck_starts found =
      find_stuck_starts(land.data, land.rows, land.columns,
                        reinterpret_cast<const start_position*>(cells.data()), cells.shape(0));
  return {found.count, found.first};
}

// The landscape as the walk takes it: float64, C-contiguous (the caller's
// array when it is one), a NaN refused.
py::array landscape(py::handle fitness, const std::string& name) {
  const fitness_input land = fitness_from(fitness, name.c_str());
  refuse_no_data(land, name.c_str());
  return land.array;
}

std::string progress_line(int64_t points_done, int64_t points_total, double moves_done,
                          double moves_total, double seconds) {
  return progress_text({points_done, points_total, moves_done, moves_total, seconds});
}

}  // namespace

void add_starts(py::module_& m) {
  m.def("draw_seed", &draw_seed, "draw_seed() -> int: 64 bits of the system's random source");
  m.def("landscape", &landscape, py::arg("fitness"), py::arg("name") = "fitness",
        "landscape(fitness, name='fitness') -> float64 C array; NaN refused");
  m.def(
      "starts", [](py::handle starts) -> py::array { return starts_from(starts); },
      py::arg("starts"), "starts(starts) -> int64 n x 2 C array");
  m.def("find_stuck", &find_stuck, py::arg("fitness"), py::arg("starts"),
        "find_stuck(fitness, starts) -> (count, first) of the starts on cells of fitness 0");
  m.def(
      "stuck_cell_text",
      [](int64_t point, int64_t x, int64_t y, int64_t rows, int64_t columns) {
        return stuck_cell_text(point, {x, y}, rows, columns);
      },
      py::arg("point"), py::arg("x"), py::arg("y"), py::arg("rows"), py::arg("columns"),
      "stuck_cell_text(point, x, y, rows, columns) -> str naming a start that cannot move");
  m.def(
      "stuck_starts_text",
      [](const std::string& first, int64_t count) { return stuck_starts_text(first, count); },
      py::arg("first"), py::arg("count"),
      "stuck_starts_text(first, count) -> str: the one warning of a call");
  m.def("progress_text", &progress_line, py::arg("points_done"), py::arg("points_total"),
        py::arg("moves_done"), py::arg("moves_total"), py::arg("seconds"),
        "progress_text(...) -> str: the programs' progress line, without terminal control");
}
