// numpy arrays in and out of the module. Input: the landscape as a 2-D
// array of real numbers, used in place when it already is C-contiguous
// float64 and converted once otherwise; start positions as an n x 2 array
// of integers. Output: arrays that own the memory the library filled, so
// that nothing is copied on the way back.
#ifndef RANDOM_MOVE_PYTHON_ARRAYS_H_
#define RANDOM_MOVE_PYTHON_ARRAYS_H_

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "grid/fitness_values.h"

namespace py = pybind11;

// A landscape: rows x columns doubles, row by row, held alive by `array`.
struct fitness_input {
  py::array_t<double> array;
  const double* data = nullptr;
  int64_t rows = 0;
  int64_t columns = 0;
};

// `what` names the argument in error texts ("fitness", "interior"). A
// non-2-D array, or one of anything but integers, booleans or real floats,
// is a ValueError. Needs the GIL.
fitness_input fitness_from(py::handle object, const char* what);

// A landscape as the walk reads it, in its own element type: rows x
// columns values, row by row, held alive by `array`.
struct typed_fitness_input {
  py::array array;
  fitness_view values;
  int64_t rows = 0;
  int64_t columns = 0;
};

// The same checks and words as fitness_from, but a C-contiguous array of
// native float32, float64, int8 to int64, uint8 to uint64 or bool (read as
// uint8) is used in place; such an array that is not C-contiguous is
// copied once in its own type; any other (float16, longdouble, another
// byte order) is converted once to float64. Needs the GIL.
typed_fitness_input typed_fitness_from(py::handle object, const char* what);

// Raises ValueError in the bindings' words when the landscape holds a NaN:
// a plain array's NoData that would trap the points. Needs the GIL.
void refuse_no_data(const fitness_input& fitness, const char* what);
void refuse_no_data(const typed_fitness_input& fitness, const char* what);

// Start positions (x, y), n x 2, C-contiguous int64. Anything but an n x 2
// array of integers (an empty sequence is 0 starts) is a ValueError.
py::array_t<int64_t> starts_from(py::handle object);

// An array of `shape` over the elements of `values`, which it takes over and
// frees with itself. Needs the GIL.
template <class Vector>
py::array owning_array(Vector&& values, std::vector<py::ssize_t> shape) {
  using T = typename std::decay_t<Vector>::value_type;
  auto* held = new std::decay_t<Vector>(std::move(values));
  py::capsule owner(held, [](void* p) { delete static_cast<std::decay_t<Vector>*>(p); });
  return py::array_t<T>(std::move(shape), held->data(), owner);
}

#endif  // RANDOM_MOVE_PYTHON_ARRAYS_H_
