// random_move._core: the compiled part of the Python package random_move,
// the simulator's readers and engine for numpy arrays. Every function is a
// thin door onto the libraries the programs use, so results and error texts
// are the programs'. Users call the package's annotated wrappers
// (python/src/random_move/), which check the arguments, take masked arrays and
// rasters, and give every result its seed.
#include <pybind11/pybind11.h>

#include "python/module_parts.h"

namespace py = pybind11;

PYBIND11_MODULE(_core, m) {
  m.doc() = R"(The compiled part of random_move; use the package's functions.)";
  // Each docstring begins with the signature a Python user writes, without
  // pybind11's C++ types.
  py::options options;
  options.disable_function_signatures();
  add_readers(m);
  add_landscape(m);
  add_walks(m);
  add_starts(m);
  add_georef(m);
  add_fates(m);
}
