// density and walk: the engine's studies on numpy arrays.
#include "python/module_parts.h"

void add_walks(pybind11::module_&) {}
