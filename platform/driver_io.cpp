// The drivers' messages, notes and input files.
#include "platform/driver_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/path_error.h"
#include "platform/fatal.h"
#include "platform/write_all.h"

bool on_terminal() { return isatty(STDERR_FILENO) == 1; }

void say(const std::string& text) { write_all(STDOUT_FILENO, text); }

void note(const std::string& text) {
  if (!text.empty() && on_terminal()) write_all(STDERR_FILENO, text);
}

// The caller owns the returned descriptor, which is closed on exec. On failure errno goes into the
// message before on_terminal runs, since isatty may overwrite it.
int open_input_or_stop(const std::string& path, const char* option, const parse_outcome& parsed) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) return fd;
  const std::string error = path_error("open", path, errno);
  std::string help;
  if (path.empty() && on_terminal()) {
    help = std::string("note: the path is empty: -") + option +
           (was_given(parsed, option) ? " was given an empty value\n" : " was not given\n");
  }
  // Does not return, so no value is needed here; `help` stays empty unless the path was empty and
  // a terminal is there.
  fatal_stop(error, help);
}
