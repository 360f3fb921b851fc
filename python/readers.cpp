// read_matrix, read_starts, read_trajectories and read_visits: the programs'
// own readers, with their grammar and their error texts, returning numpy
// arrays. The GIL is released while a file is read and parsed.
#include <fcntl.h>
#include <pybind11/stl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/path_error.h"
#include "bindings/trajectory_listing.h"
#include "grid/coordinate_reader.h"
#include "grid/grid.h"
#include "grid/matrix_reader.h"
#include "platform/read_file.h"
#include "python/arrays.h"
#include "python/errors.h"
#include "python/module_parts.h"
#include "trajectory/trajectory_reader.h"
#include "visits/visits_reader.h"

namespace {

// A path as str, bytes or os.PathLike, in the bytes the system takes.
std::string path_from(py::handle path) {
  return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

// The whole file at `path`, opened and read as the programs do; a failure is
// the OSError of the programs' "open PATH: reason" or "read PATH: reason"
// (MemoryError when the bytes do not fit).
file_bytes read_whole_file(const std::string& path) {
  file_bytes bytes;
  int open_errno = 0;
  Status status = Status::ok();
  {
    py::gil_scoped_release unlocked;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      open_errno = errno;
    } else {
      status = read_file(fd, path, &bytes);
      ::close(fd);
    }
  }
  if (open_errno != 0) check_status(path_failure("open", path, open_errno));
  check_status(status);
  return bytes;
}

py::array read_matrix_array(py::handle path_object) {
  const std::string path = path_from(path_object);
  const file_bytes bytes = read_whole_file(path);
  fitness_values values;
  int64_t width = 0;
  Status status = Status::ok();
  {
    py::gil_scoped_release unlocked;
    status = parse_matrix_values(bytes.view(), path, &values, &width);
  }
  check_status(status);
  const int64_t rows = width == 0 ? 0 : static_cast<int64_t>(values.size()) / width;
  return owning_array(std::move(values), {rows, width});
}

py::array read_starts_array(py::handle path_object) {
  const std::string path = path_from(path_object);
  const file_bytes bytes = read_whole_file(path);
  std::vector<int64_t> indices;
  std::vector<start_position> positions;
  Status status = Status::ok();
  {
    py::gil_scoped_release unlocked;
    // The width only makes cell indices, which are not wanted here.
    status = parse_coordinates(bytes.view(), path, 1, &indices, &positions);
  }
  check_status(status);
  std::vector<int64_t> pairs;
  pairs.reserve(positions.size() * 2);
  for (const start_position& start : positions) {
    pairs.push_back(start.x);
    pairs.push_back(start.y);
  }
  const auto n = static_cast<py::ssize_t>(positions.size());
  return owning_array(std::move(pairs), {n, 2});
}

// Without a landscape to check them against, positions may take any value
// of 32 bits: x and y from -1 to 2^31 - 2 on this shape.
constexpr grid_shape kAnyPosition{int64_t{1} << 31, int64_t{1} << 31};

py::dict read_trajectory_arrays(py::handle folder_object, std::optional<int64_t> num_of_point,
                                std::optional<std::pair<int64_t, int64_t>> shape) {
  const std::string folder = path_from(folder_object);
  // The programs' listing, so that a missing file of a run is refused in
  // random_move_plot's words, as the FileNotFoundError (or the OSError
  // subclass of what refused it) that it is.
  trajectory_listing listing;
  check_status(list_trajectories(folder, num_of_point, &listing));
  // Files that skip a number are read all the same, and said, at the line
  // that called the package's read_trajectories.
  if (!listing.gaps.empty() && PyErr_WarnEx(PyExc_RuntimeWarning, listing.gaps.c_str(), 2) != 0) {
    throw py::error_already_set();
  }
  const std::vector<std::string>& paths = listing.paths;
  grid_shape grid = kAnyPosition;
  if (shape) {
    if (shape->first < 0 || shape->second < 0) {
      raise_value_error("shape must be (rows, columns) of the landscape, frame included");
    }
    grid = {shape->first, shape->second};
  }

  std::vector<std::vector<int32_t>> positions(paths.size());
  Status status = Status::ok();
  {
    py::gil_scoped_release unlocked;
    trajectory_reader reader(grid);
    std::vector<int32_t>* current = nullptr;
    trajectory_sink sink;
    sink.on_file = [&](std::size_t file) { current = &positions[file]; };
    sink.in_order = [&](std::span<const int64_t> cells) {
      for (const int64_t cell : cells) {
        current->push_back(static_cast<int32_t>(interior_row(cell, grid.columns)));
        current->push_back(static_cast<int32_t>(interior_column(cell, grid.columns)));
      }
    };
    status = reader.read_files(paths, sink);
  }
  check_status(status);
  py::dict result;
  for (std::size_t file = 0; file < paths.size(); ++file) {
    const auto moves = static_cast<py::ssize_t>(positions[file].size() / 2);
    result[py::int_(listing.points[file])] = owning_array(std::move(positions[file]), {moves, 2});
  }
  return result;
}

// A visit-type file in the kind it holds: uint64 counts or float64 values,
// with the words random_move_gis export -visits gives for the same file.
py::array read_visits_array(py::handle path_object) {
  const std::string path = path_from(path_object);
  const file_bytes bytes = read_whole_file(path);
  visit_file file;
  Status status = Status::ok();
  {
    py::gil_scoped_release unlocked;
    status = parse_visit_file(bytes.view(), path, &file);
  }
  check_status(status);
  if (file.float64) return owning_array(std::move(file.values), {file.rows, file.columns});
  return owning_array(std::move(file.counts), {file.rows, file.columns});
}

}  // namespace

void add_readers(py::module_& m) {
  m.def("read_matrix", &read_matrix_array, py::arg("path"),
        R"(read_matrix(path) -> numpy.ndarray of float64, rows x columns

Reads a fitness matrix file as the programs do.

Returns a float64 array of rows x columns, the zero frame included: one row
per line, fields separated by single spaces, every line as wide as the first.

Raises ValueError with the programs' text for a field that does not parse or
a line of another width, e.g. 'm.txt line 2 field 3: parsing "abc": invalid
syntax'; the OSError of the system's errno (FileNotFoundError,
PermissionError, IsADirectoryError, ...) for a file that cannot be opened or
read, its strerror the programs' text, e.g. 'open m.txt: No such file or
directory'.)");
  m.def("read_starts", &read_starts_array, py::arg("path"),
        R"(read_starts(path) -> numpy.ndarray of int64, n x 2

Reads an original coordinates file as the programs do.

Returns an int64 array of n x 2: one start position (row x, column y) per
line, interior coordinates counted from the first cell inside the zero
frame. Fields after the second are ignored.

Raises ValueError with the programs' text for a line without two decimal
integers, the OSError of the errno for a file that cannot be opened or read,
as read_matrix does.)");
  m.def("read_trajectories", &read_trajectory_arrays, py::arg("folder") = ".",
        py::arg("num_of_point") = py::none(), py::kw_only(), py::arg("shape") = py::none(),
        R"(read_trajectories(folder='.', num_of_point=None, *, shape=None) -> dict

Reads a run's trajectory files pK.txt from `folder`.

Returns a dict from the point number K to an int32 array of moves x 2: the
positions (row x, column y) after each move, in interior coordinates, as
walk() returns them for one point. The start is not in the files.

With num_of_point=n, exactly p0.txt to p(n-1).txt are read, and a missing
one is a FileNotFoundError in random_move_plot's words, e.g. 'open
p2.txt: No such file or directory: a run of 3 points writes p0.txt to
p2.txt'; without it, every pK.txt in the folder, with a RuntimeWarning
naming those missing between p0.txt and the last. With
shape=(rows, columns), the landscape's, frame included, a position off it is
refused as random_move_plot refuses it. A line that is not "x,y" is a
ValueError naming the file and line.)");
  m.def("read_visits", &read_visits_array, py::arg("path"),
        R"(read_visits(path) -> numpy.ndarray of uint64 or float64, rows x columns

Reads a visits file of random_move_density (-out, -final) as
random_move_gis export -visits does: text in the matrix format, or .npy by
the name.

Returns the counts of a sampling run as uint64, or the expectations of an
-exact run as float64, rows x columns, the zero frame included. A .npy says
which by its type; a text file whose every field is a whole number reads as
counts, any other as float64.

Raises ValueError with the programs' text for a field that does not parse,
a line of another width or a .npy of another type, e.g. 'v.npy: not a 2-D
little-endian uint64 or float64 array in C order'; the OSError of the errno
for a file that cannot be opened or read, as read_matrix does.)");
}
