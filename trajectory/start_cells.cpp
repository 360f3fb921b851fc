// Start cells by point number, checked against the grid.
#include "trajectory/start_cells.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/count_words.h"
#include "base/path_error.h"
#include "grid/coordinate_reader.h"
#include "trajectory/trajectory_files.h"

// Appends to starts, one index per file in the order given. A failure partway leaves the starts of
// the earlier files there, so they are complete only when the status is ok.
Status start_cells(const std::string& coordinate_path, std::span<const std::string> files,
                   grid_shape shape, std::vector<int64_t>* starts) {
  const int fd = ::open(coordinate_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return path_failure("open", coordinate_path, errno);
  std::vector<int64_t> original_pos;
  std::vector<start_position> positions;
  Status read = read_coordinate(fd, coordinate_path, shape.columns, &original_pos, &positions);
  ::close(fd);
  if (!read.is_ok()) return read;

  for (const std::string& file : files) {
    const int64_t point = point_number(file);
    if (point < 0) {
      return Status::error(file +
                           ": the point of a trajectory file is known from its name pk.txt, so " +
                           coordinate_path + " cannot give its start");
    }
    // Points count from 0: with 3 start positions, p2.txt is the last file accepted and p3.txt is
    // refused.
    if (point >= int64_t(positions.size())) {
      return Status::error(file + ": " + coordinate_path + " holds " +
                           count_of(positions.size(), "start position") + ", none for point " +
                           std::to_string(point));
    }
    const start_position& start = positions[std::size_t(point)];
    // Checked before the push, so that no start off the grid reaches the caller as a cell index.
    // The same point number indexes positions and original_pos.
    Status on_grid = start_on_grid(coordinate_path, point + 1, start, shape);
    if (!on_grid.is_ok()) return on_grid;
    starts->push_back(original_pos[std::size_t(point)]);
  }
  return Status::ok();
}
