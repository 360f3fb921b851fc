// What the package's wrappers need around a walk, from the bindings' glue
// and the engine: a seed of the operating system's, the starts that cannot
// move and the warning that names them, the programs' progress text, and
// random starts drawn by the sampling library.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <utility>

#include "base/option_value.h"
#include "bindings/stuck_starts.h"
#include "engine/density_engine.h"
#include "movement/progress.h"
#include "python/arrays.h"
#include "python/errors.h"
#include "python/module_parts.h"
#include "sampling/random_starts.h"

namespace {

py::int_ draw_seed() {
  uint64_t seed = 0;
  const Status status = random_seed(&seed);
  check_status(status);
  return py::int_(seed);
}

// (count, first): the starts on cells of fitness 0 and the index of the
// first; starts off the landscape are left to the study's checks.
std::pair<int64_t, int64_t> find_stuck(py::handle fitness, py::handle starts) {
  const typed_fitness_input land = typed_fitness_from(fitness, "fitness");
  const py::array_t<int64_t> cells = starts_from(starts);
  const stuck_starts found =
      find_stuck_starts(land.values, land.rows, land.columns,
                        reinterpret_cast<const start_position*>(cells.data()), cells.shape(0));
  return {found.count, found.first};
}

// The landscape as the walk takes it: C-contiguous, in its own element
// type when the walk reads that type in place, else float64 (the caller's
// array when it is one), a NaN refused.
py::array landscape(py::handle fitness, const std::string& name) {
  const typed_fitness_input land = typed_fitness_from(fitness, name.c_str());
  refuse_no_data(land, name.c_str());
  return land.array;
}

std::string progress_line(int64_t points_done, int64_t points_total, double moves_done,
                          double moves_total, double seconds) {
  return progress_text({points_done, points_total, moves_done, moves_total, seconds});
}

// `count` starts drawn among the cells of positive fitness, uniformly or by
// `weights` (None, or an array of the landscape's shape).
// A seed of 0 to 2^64 - 1, else refused as random_move_density refuses -seed.
uint64_t seed_in_range(const py::int_& seed) {
  const py::int_ top = py::int_(py::int_(1).attr("__lshift__")(64) - py::int_(1));
  if (seed < py::int_(0) || seed > top) {
    raise_value_error(invalid_value_text("seed", py::str(py::object(seed)).cast<std::string>(),
                                         NumError::kRange));
  }
  return seed.cast<uint64_t>();
}

py::array random_starts(py::handle fitness, int64_t count, const py::int_& seed_object,
                        py::handle weights) {
  const uint64_t seed = seed_in_range(seed_object);
  const fitness_input land = fitness_from(fitness, "fitness");
  fitness_input by;
  if (!weights.is_none()) {
    by = fitness_from(weights, "weights");
    if (by.rows != land.rows || by.columns != land.columns) {
      raise_value_error("weights must have the shape of fitness, " + std::to_string(land.rows) +
                        " x " + std::to_string(land.columns) + ", not " + std::to_string(by.rows) +
                        " x " + std::to_string(by.columns));
    }
  }
  if (count < 0) raise_value_error("n must be at least 0, not " + std::to_string(count));
  std::vector<start_position> starts;
  Status status = Status::ok();
  {
    py::gil_scoped_release unlocked;
    status = draw_random_starts(
        {land.data, land.rows, land.columns, weights.is_none() ? nullptr : by.data, count, seed},
        &starts);
  }
  check_status(status);
  std::vector<int64_t> pairs;
  pairs.reserve(starts.size() * 2);
  for (const start_position& start : starts) {
    pairs.push_back(start.x);
    pairs.push_back(start.y);
  }
  return owning_array(std::move(pairs), {py::ssize_t(starts.size()), 2});
}

}  // namespace

void add_starts(py::module_& m) {
  m.def("draw_seed", &draw_seed, "draw_seed() -> int: 64 bits of the system's random source");
  m.def("landscape", &landscape, py::arg("fitness"), py::arg("name") = "fitness",
        "landscape(fitness, name='fitness') -> C array the walk reads in place; NaN refused");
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
  m.def("random_starts", &random_starts, py::arg("fitness"), py::arg("n"), py::arg("seed"),
        py::arg("weights") = py::none(),
        "random_starts(fitness, n, seed, weights=None) -> int64 n x 2 interior cells");
  m.def("progress_text", &progress_line, py::arg("points_done"), py::arg("points_total"),
        py::arg("moves_done"), py::arg("moves_total"), py::arg("seconds"),
        "progress_text(...) -> str: the programs' progress line, without terminal control");
}
