// Writing a whole text to a file descriptor with no buffer in between, so
// that what a report or a message says reaches its file before anything
// that follows it.
#ifndef RANDOM_MOVE_PLATFORM_WRITE_ALL_H_
#define RANDOM_MOVE_PLATFORM_WRITE_ALL_H_

#include <string_view>

// Writes all of `text` to a file descriptor, retrying short writes and EINTR.
// Returns 0 or the errno of the failure. Thread-safe; two calls on one
// descriptor may interleave only where a write was short.
int write_all(int fd, std::string_view text);

#endif  // RANDOM_MOVE_PLATFORM_WRITE_ALL_H_
