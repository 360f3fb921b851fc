// Finding the trajectory files of a run in a directory listing.
#include "trajectory/trajectory_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/count_words.h"
#include "base/path_error.h"
#include "grid/trajectory_format.h"

int64_t point_number(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return trajectory_point(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Status find_trajectory_files(const std::string& directory, std::vector<std::string>* names) {
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return path_failure("open", directory, errno);
  std::vector<std::pair<int64_t, std::string>> found;
  int failure = 0;
  for (;;) {
    errno = 0;  // readdir tells the end from a failure only by errno
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      // Saved before closedir, which may change errno.
      failure = errno;
      break;
    }
    // Names other than pk.txt, "." and ".." among them, give -1 and are passed over.
    const int64_t number = point_number(entry->d_name);
    if (number >= 0) found.emplace_back(number, entry->d_name);
  }
  ::closedir(listing);
  // names is still untouched here, so a listing that breaks off adds nothing to it.
  if (failure != 0) return path_failure("read", directory, failure);
  // Pairs compare by number first, so p2.txt comes before p10.txt, which sorting by name would
  // reverse.
  std::sort(found.begin(), found.end());
  for (auto& [number, name] : found) names->push_back(std::move(name));
  return Status::ok();
}

std::string trajectory_file_name(int64_t point) {
  char name[kTrajectoryNameSize];
  const char* end = put_trajectory_name(name, point);
  return std::string(name, static_cast<std::size_t>(end - name));
}

std::string trajectory_path(std::string_view directory, std::string_view name) {
  if (directory.empty() || directory == ".") return std::string(name);
  std::string path(directory);
  // Both "run" and "run/" give "run/p0.txt".
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

// Stops at the first path that stat refuses, with the paths before it already appended to names.
// When points is 0 or less, nothing is checked and the result is ok.
Status run_trajectory_files(int64_t points, std::vector<std::string>* names,
                            std::string_view directory) {
  for (int64_t point = 0; point < points; ++point) {
    std::string name = trajectory_path(directory, trajectory_file_name(point));
    struct stat status;
    if (::stat(name.c_str(), &status) != 0) {
      // Kept at once, since building the message may change errno.
      const int failure = errno;
      std::string message = path_error("open", name, failure);
      message += ": a run of " + count_of(points, "point") + " writes " + trajectory_file_name(0);
      // For 3 points the message names p0.txt to p2.txt, for a single point just p0.txt.
      if (points > 1) message += " to " + trajectory_file_name(points - 1);
      return Status::io_error(message, failure);
    }
    names->push_back(std::move(name));
  }
  return Status::ok();
}
