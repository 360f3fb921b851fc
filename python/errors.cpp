// Raising the module's exceptions through the Python C API, since the
// OSError subclass and its errno are set by hand.
#include "python/errors.h"

#include <pybind11/pybind11.h>

namespace py = pybind11;

void raise_value_error(const std::string& text) { throw py::value_error(text); }

void raise_memory_error(const std::string& text) {
  PyErr_SetString(PyExc_MemoryError, text.c_str());
  throw py::error_already_set();
}

void raise_os_error(const std::string& text, int errno_value) {
  py::handle os_error(PyExc_OSError);
  py::object type = py::reinterpret_borrow<py::object>(os_error);
  // OSError(errno, strerror) picks the subclass; its str() would then be
  // "[Errno 2] ...", so the exception itself takes the text alone and gets
  // its errno afterwards (str() shows errno only together with strerror).
  if (errno_value != 0) type = py::type::of(os_error(errno_value, ""));
  py::object error = type(text);
  if (errno_value != 0) error.attr("errno") = errno_value;
  PyErr_SetObject(type.ptr(), error.ptr());
  throw py::error_already_set();
}

void check_input(const Status& status) {
  if (status.is_ok()) return;
  // The one failure of the readers and the engine that is not about the
  // input: "m.txt: not enough memory for a grid of ...", "no memory for the
  // tables of ...", "... more positions than memory holds".
  const std::string& text = status.message();
  if (text.find("not enough memory") != std::string::npos || text.rfind("no memory ", 0) == 0 ||
      text.ends_with("than memory holds")) {
    raise_memory_error(text);
  }
  raise_value_error(text);
}
