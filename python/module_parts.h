// The module is registered in parts, one per source file: the readers, the
// landscape helpers, the walks, the starts (their checks and draws), and
// the georeference library for rasters with coordinates, and the walk with
// patches and mortality.
#ifndef RANDOM_MOVE_PYTHON_MODULE_PARTS_H_
#define RANDOM_MOVE_PYTHON_MODULE_PARTS_H_

#include <pybind11/pybind11.h>

void add_readers(pybind11::module_& module);
void add_landscape(pybind11::module_& module);
void add_walks(pybind11::module_& module);
void add_starts(pybind11::module_& module);
void add_georef(pybind11::module_& module);
void add_fates(pybind11::module_& module);

#endif  // RANDOM_MOVE_PYTHON_MODULE_PARTS_H_
