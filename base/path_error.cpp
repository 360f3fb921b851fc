// Error texts for failed system calls, formed with strerror_r so that any
// thread may form one while others do.
#include "base/path_error.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// strerror_r comes in two flavours; either gives a message for any errno.
[[maybe_unused]] const char* error_text(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* error_text(const char* result, const char*) { return result; }

}  // namespace

std::string system_reason(int errno_value) {
  char buffer[256] = {};
  return error_text(strerror_r(errno_value, buffer, sizeof buffer), buffer);
}

std::string path_error(std::string_view operation, std::string_view path, int errno_value) {
  std::string message(operation);
  message.push_back(' ');
  message.append(path);
  message.append(": ");
  message.append(system_reason(errno_value));
  return message;
}

Status path_failure(std::string_view operation, std::string_view path, int errno_value) {
  return Status::io_error(path_error(operation, path, errno_value), errno_value);
}
