// The first field of a file's first line decides, as the matrix reader
// would read it.
#include "georef/layer_file_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "base/parse_float.h"

namespace {

bool ends_in_txt(std::string_view path) {
  // Without this check size() - 4 would wrap around and substr would throw.
  if (path.size() < 4) return false;
  const std::string_view end = path.substr(path.size() - 4);
  return std::equal(end.begin(), end.end(), ".txt", [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

bool starts_as_matrix_file(std::string_view path, std::string_view head) {
  if (path.starts_with("/vsi")) return false;
  if (ends_in_txt(path)) return true;
  // With no separator `end` is npos, and substr then takes the whole head as the first field.
  const std::size_t end = head.find_first_of(" \t\r\n");
  const std::string_view first = head.substr(0, end);
  if (first.empty()) return true;
  double value = 0;
  // Only a syntax error rules a number out; a field that parses with another error still marks a
  // matrix file.
  return parse_double(first, &value) != NumError::kSyntax;
}

bool is_matrix_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return !std::string_view(path).starts_with("/vsi");
  struct stat status;
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    return false;
  }
  char head[4096];
  std::size_t filled = 0;
  // A read may return fewer bytes than asked, so it repeats until the buffer is full, the file
  // ends or a read fails. A failure before any byte leaves the head empty, which counts as a
  // matrix file.
  while (filled < sizeof head) {
    const ssize_t got = ::read(fd, head + filled, sizeof head - filled);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return starts_as_matrix_file(path, std::string_view(head, filled));
}
