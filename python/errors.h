// Failures of the readers and the engine as Python exceptions, with the very
// text the programs print for the same fault: ValueError for input that is
// wrong, OSError for a file the system refuses, MemoryError for a study that
// does not fit.
#ifndef RANDOM_MOVE_PYTHON_ERRORS_H_
#define RANDOM_MOVE_PYTHON_ERRORS_H_

#include <string>

#include "base/status.h"

// Throws ValueError(text); never returns. Needs the GIL.
[[noreturn]] void raise_value_error(const std::string& text);

// Throws the OSError subclass Python picks for errno_value (FileNotFoundError
// for ENOENT, ...) whose str() is `text` and whose errno is errno_value (0:
// plain OSError without errno). Needs the GIL.
[[noreturn]] void raise_os_error(const std::string& text, int errno_value);

// Throws MemoryError(text). Needs the GIL.
[[noreturn]] void raise_memory_error(const std::string& text);

// For a failed `status` of a parser or a check: MemoryError when it says that
// memory ran out (the readers size their arrays by the input), ValueError
// otherwise. Returns when `status` is ok. Needs the GIL.
void check_input(const Status& status);

#endif  // RANDOM_MOVE_PYTHON_ERRORS_H_
