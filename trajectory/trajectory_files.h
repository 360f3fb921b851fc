// Which trajectory files make up a run, and which moving point wrote each:
// the run writes point k's path to pk.txt in its working directory.
#ifndef RANDOM_MOVE_TRAJECTORY_TRAJECTORY_FILES_H_
#define RANDOM_MOVE_TRAJECTORY_TRAJECTORY_FILES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

// k for a path whose last component is pk.txt, k written as the run writes
// it (no sign, no leading zero); -1 for any other name.
int64_t point_number(std::string_view path);

// The names of every pk.txt in `directory`, in order of k.
Status find_trajectory_files(const std::string& directory, std::vector<std::string>* names);

// The name pk.txt of point k's file.
std::string trajectory_file_name(int64_t point);

// The path of the file `name` in `directory`: `name` bare for "." (and for
// "", the working directory too), else after the directory and one slash.
std::string trajectory_path(std::string_view directory, std::string_view name);

// p0.txt to p(points - 1).txt in `directory` (as trajectory_path names
// them), the files of a run of `points` moving points, each checked to be
// there: a missing one is refused by name, so that a run is never taken for
// a smaller one, as an I/O failure with the errno that refused it (ENOENT,
// ENOTDIR, ...).
Status run_trajectory_files(int64_t points, std::vector<std::string>* names,
                            std::string_view directory = ".");

#endif  // RANDOM_MOVE_TRAJECTORY_TRAJECTORY_FILES_H_
