/*
 * Drops the bytes each write took from the front of the text until none remain; an empty text
 * returns 0 without a write.
 */
#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;  // no progress and no reason: give up
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}
