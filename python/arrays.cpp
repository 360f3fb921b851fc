// Checking and converting the arrays a caller hands in: through numpy's own
// asarray, so lists, memoryviews and any array-like work as numpy takes
// them, then refusing the kinds a landscape or a start cannot be.
#include "python/arrays.h"

#include <string>

#include "bindings/no_data.h"
#include "python/errors.h"

namespace {

py::object numpy() { return py::module_::import("numpy"); }

char kind_of(const py::array& array) { return array.dtype().kind(); }

std::string dtype_name(const py::array& array) {
  return py::str(array.dtype()).cast<std::string>();
}

// The caller's object as a 2-D array of real numbers, or a ValueError.
py::array checked_landscape(py::handle object, const char* what) {
  py::array array = numpy().attr("asarray")(object);
  const std::string name(what);
  if (array.ndim() != 2) {
    raise_value_error(name + " must be a 2-D array (rows x columns), not one of " +
                      std::to_string(array.ndim()) + " dimensions");
  }
  const char kind = kind_of(array);
  if (kind != 'f' && kind != 'i' && kind != 'u' && kind != 'b') {
    raise_value_error(name + " must hold real numbers, not " + dtype_name(array));
  }
  return array;
}

// The element type the walk reads an array's values in, if it reads them
// in place.
bool read_in_place(const py::array& array, fitness_type* type) {
  const py::dtype dtype = array.dtype();
  if (!dtype.attr("isnative").cast<bool>()) return false;
  struct in_place {
    char kind;
    py::ssize_t size;
    fitness_type type;
  };
  // numpy's bool holds 0 or 1 in a byte: read as uint8.
  static constexpr in_place kTypes[] = {
      {'f', 8, fitness_type::f64}, {'f', 4, fitness_type::f32}, {'b', 1, fitness_type::u8},
      {'u', 1, fitness_type::u8},  {'u', 2, fitness_type::u16}, {'u', 4, fitness_type::u32},
      {'u', 8, fitness_type::u64}, {'i', 1, fitness_type::i8},  {'i', 2, fitness_type::i16},
      {'i', 4, fitness_type::i32}, {'i', 8, fitness_type::i64}};
  for (const in_place& candidate : kTypes) {
    if (candidate.kind == dtype.kind() && candidate.size == dtype.itemsize()) {
      *type = candidate.type;
      return true;
    }
  }
  return false;
}

}  // namespace

typed_fitness_input typed_fitness_from(py::handle object, const char* what) {
  py::array array = checked_landscape(object, what);
  typed_fitness_input input;
  fitness_type type = fitness_type::f64;
  if (read_in_place(array, &type)) {
    // A no-op for a C-contiguous array; else one copy in the same type.
    if (!(array.flags() & py::array::c_style)) {
      array = numpy().attr("ascontiguousarray")(array);
    }
    input.array = array;
    input.values.data = input.array.data();
    input.values.type = type;
  } else {
    auto converted = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
    if (!converted) throw py::error_already_set();
    input.array = converted;
    input.values = fitness_view(converted.data());
  }
  input.rows = input.array.shape(0);
  input.columns = input.array.shape(1);
  return input;
}

void refuse_no_data(const typed_fitness_input& fitness, const char* what) {
  array_cell cell;
  bool found = false;
  {
    py::gil_scoped_release unlocked;
    found = first_nan(fitness.values, fitness.rows, fitness.columns, &cell);
  }
  if (found) raise_value_error(no_data_text(what, cell, 0, "NaN"));
}

fitness_input fitness_from(py::handle object, const char* what) {
  py::array array = checked_landscape(object, what);
  fitness_input input;
  // A no-op for C-contiguous float64: the caller's memory is used in place.
  input.array = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
  if (!input.array) throw py::error_already_set();
  input.data = input.array.data();
  input.rows = input.array.shape(0);
  input.columns = input.array.shape(1);
  return input;
}

void refuse_no_data(const fitness_input& fitness, const char* what) {
  array_cell cell;
  bool found = false;
  {
    py::gil_scoped_release unlocked;
    found = first_nan(fitness.data, fitness.rows, fitness.columns, &cell);
  }
  if (found) raise_value_error(no_data_text(what, cell, 0, "NaN"));
}

py::array_t<int64_t> starts_from(py::handle object) {
  py::array array = numpy().attr("asarray")(object);
  if (array.size() == 0 && array.ndim() <= 2 && (array.ndim() < 2 || array.shape(1) == 2)) {
    return py::array_t<int64_t>(std::vector<py::ssize_t>{0, 2});
  }
  if (array.ndim() != 2 || array.shape(1) != 2) {
    std::string shape;
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
      shape += (d == 0 ? "" : " x ") + std::to_string(array.shape(d));
    }
    raise_value_error("starts must be an n x 2 array of positions (row, column), not " +
                      (array.ndim() == 0 ? std::string("a scalar") : shape));
  }
  const char kind = kind_of(array);
  if (kind != 'i' && kind != 'u') {
    raise_value_error("starts must hold integers, not " + dtype_name(array));
  }
  if (kind == 'u' && array.itemsize() == 8 &&
      numpy().attr("any")(array.attr("__gt__")(py::int_(INT64_MAX))).cast<bool>()) {
    raise_value_error("starts hold a position beyond the 64-bit range");
  }
  auto starts = py::array_t<int64_t, py::array::c_style | py::array::forcecast>::ensure(array);
  if (!starts) throw py::error_already_set();
  return starts;
}
