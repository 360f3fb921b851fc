// random_move_plot: turns a finished run into a picture, the landscape with
// the first paths over it beside the visit density, and optionally into a
// visit-density grid that reads back as a landscape. Every failure after
// the options stops with one timestamped line naming the file and line.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "grid/matrix_reader.h"
#include "platform/fatal.h"
#include "platform/flags.h"
#include "trajectory/density.h"
#include "plot/picture.h"
#include "plot/png_writer.h"
#include "trajectory/start_cells.h"
#include "trajectory/trajectory_files.h"
#include "trajectory/trajectory_reader.h"

namespace {

struct plot_options {
  std::string matrix;
  std::string coordinate;
  std::string out = "walk.png";
  std::string density;
  int64_t paths = 20;
  int64_t size = 1600;
  std::vector<std::string> trajectories;
};

plot_options parse_options(int argc, char** argv) {
  plot_options options;
  flag_set flags;
  flags.program_name = "random_move_plot";
  add_string_flag(&flags, &options.matrix, "matrix", "",
                  "input fitness matrix of the run (required).");
  add_string_flag(&flags, &options.coordinate, "original_coordinate", "",
                  "original coordinates of moving points; adds point k's start cell to pk.txt.");
  add_string_flag(&flags, &options.out, "out", options.out, "output picture, a PNG file.");
  add_string_flag(&flags, &options.density, "density", "",
                  "writes the visits of every cell there, in the fitness matrix format.");
  add_int_flag(&flags, &options.paths, "paths", options.paths,
               "number of trajectories drawn as paths.");
  add_int_flag(&flags, &options.size, "size", options.size,
               "longer side of the picture in pixels, at most.");
  options.trajectories = parse_flags_or_exit(flags, argc, argv);

  if (options.matrix.empty()) usage_error(flags, "flag is required: -matrix");
  if (options.paths < 0) {
    usage_error(flags, "invalid value \"" + std::to_string(options.paths) +
                           "\" for flag -paths: must not be negative");
  }
  if (options.size < kSmallestSize || options.size > kLargestSize) {
    usage_error(flags, "invalid value \"" + std::to_string(options.size) +
                           "\" for flag -size: must lie from " + std::to_string(kSmallestSize) +
                           " to " + std::to_string(kLargestSize));
  }
  return options;
}

void stop_on(const Status& status) {
  if (!status.is_ok()) fatal_stop(status.message());
}

int open_input(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fatal_stop(path_error("open", path, errno));
  return fd;
}

grid_shape read_grid(const std::string& path, space_t* space) {
  const int fd = open_input(path);
  int64_t width = 0;
  stop_on(read_matrix(fd, path, space, &width));
  ::close(fd);
  if (width == 0) fatal_stop(path + " holds no cells: there is no landscape to draw");
  return {int64_t(space->size()) / width, width};
}

}  // namespace

int main(int argc, char** argv) {
  plot_options options = parse_options(argc, argv);

  space_t space;
  const grid_shape shape = read_grid(options.matrix, &space);
  if (options.trajectories.empty()) stop_on(find_trajectory_files(".", &options.trajectories));
  std::vector<int64_t> starts;
  if (!options.coordinate.empty()) {
    stop_on(start_cells(options.coordinate, options.trajectories, shape, &starts));
  }

  const picture_layout layout = plan_picture(shape, int(options.size));
  const std::vector<rgb> landscape = render_landscape(space, layout);
  space_t().swap(space);  // the density takes its place

  visit_density density(shape);
  path_painter painter(layout);
  // Counting runs on the parsing threads; drawing needs the order of moves
  // and runs here.
  trajectory_reader reader(shape);
  bool drawn = false;  // the current file's path is drawn
  trajectory_sink sink;
  sink.on_file = [&](std::size_t k) {
    drawn = int64_t(k) < options.paths;
    if (drawn) painter.begin(int(k));
    if (starts.empty()) return;
    const std::span<const int64_t> start(&starts[k], 1);
    density.add_concurrently(start);
    if (drawn) painter.add(start);
  };
  sink.in_order = [&](std::span<const int64_t> cells) {
    if (drawn) painter.add(cells);
  };
  sink.any_order = [&density](std::span<const int64_t> cells) { density.add_concurrently(cells); };
  stop_on(reader.read_files(options.trajectories, sink));

  if (!options.density.empty()) stop_on(write_density(density, options.density));
  stop_on(write_png(compose_picture(layout, landscape, painter, density), options.out));

  std::string summary = options.out + ": " + std::to_string(layout.width) + " by " +
                        std::to_string(layout.height) + " pixels, " +
                        std::to_string(options.trajectories.size()) + " trajectory files, " +
                        std::to_string(density.total()) + " positions\n";
  write_all(STDOUT_FILENO, summary);
  return 0;
}
