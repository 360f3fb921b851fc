// Failures of the readers and the engine as Python exceptions, with the very
// text the programs print for the same fault, chosen by the failure's kind:
// ValueError for input that is wrong, the OSError of its errno for a file
// the system refuses, KeyboardInterrupt for a stop, MemoryError for a study
// that does not fit.
#ifndef RANDOM_MOVE_PYTHON_ERRORS_H_
#define RANDOM_MOVE_PYTHON_ERRORS_H_

#include <string>

#include "base/status.h"

// Throws ValueError(text); never returns. Needs the GIL.
[[noreturn]] void raise_value_error(const std::string& text);

// For a failed `status`, the exception of its kind with its text: bad
// input ValueError(text); I/O OSError(errno, text), which Python makes the
// subclass of the errno (FileNotFoundError for ENOENT, PermissionError for
// EACCES, ...) with `text` as its strerror, or a plain OSError(text) when
// the status has no errno; interrupted KeyboardInterrupt; out of memory
// MemoryError(text). Returns when `status` is ok. Needs the GIL.
void check_status(const Status& status);

#endif  // RANDOM_MOVE_PYTHON_ERRORS_H_
