// Raising the module's exceptions through the Python C API, so that an
// OSError is built as Python builds its own: from an errno and a text.
#include "python/errors.h"

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace {

[[noreturn]] void raise_os_error(const std::string& text, int errno_value) {
  const py::handle os_error(PyExc_OSError);
  // OSError's constructor picks the subclass of the errno.
  const py::object error = errno_value != 0 ? os_error(errno_value, text) : os_error(text);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

}  // namespace

void raise_value_error(const std::string& text) { throw py::value_error(text); }

void check_status(const Status& status) {
  switch (status.kind()) {
    case status_kind::kOk: return;
    case status_kind::kBadInput: raise_value_error(status.message());
    case status_kind::kIo: raise_os_error(status.message(), status.errno_value());
    case status_kind::kInterrupted:
      PyErr_SetNone(PyExc_KeyboardInterrupt);
      throw py::error_already_set();
    case status_kind::kOutOfMemory:
      PyErr_SetString(PyExc_MemoryError, status.message().c_str());
      throw py::error_already_set();
  }
}
