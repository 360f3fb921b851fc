// The text of a failed system call on a path, in the one form every message
// of ours uses: "open m.txt: No such file or directory", and the I/O failure
// that carries it.
#ifndef RANDOM_MOVE_BASE_PATH_ERROR_H_
#define RANDOM_MOVE_BASE_PATH_ERROR_H_

#include <string>
#include <string_view>

#include "base/status.h"

// "OPERATION PATH: reason", the reason being the system's text for
// errno_value. Thread-safe.
std::string path_error(std::string_view operation, std::string_view path, int errno_value);

// Status::io_error with the text of path_error and its errno. Thread-safe.
Status path_failure(std::string_view operation, std::string_view path, int errno_value);

// The system's text for errno_value alone ("No such file or directory").
// Thread-safe, unlike strerror.
std::string system_reason(int errno_value);

#endif  // RANDOM_MOVE_BASE_PATH_ERROR_H_
