// random_move_plot: turns a finished run into a picture, the landscape with
// the first paths over it beside the visit density, as a PNG, an SVG or a
// PDF (its axes on the map of the raster the landscape came from, with
// -raster), and optionally into a visit-density grid that reads back as a
// landscape. Every failure after the options stops with one timestamped
// line naming the file and line.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/count_words.h"
#include "base/flags.h"
#include "base/path_error.h"
#include "grid/grid.h"
#include "grid/matrix_reader.h"
#include "platform/fatal.h"
#include "platform/output_file.h"
#include "platform/parallel.h"
#include "platform/write_all.h"
#include "plot/blocks.h"
#include "plot/map_raster.h"
#include "plot/path_trace.h"
#include "plot/picture.h"
#include "plot/picture_file.h"
#include "trajectory/density.h"
#include "trajectory/start_cells.h"
#include "trajectory/trajectory_files.h"
#include "trajectory/trajectory_reader.h"
#include "visits/visits_file.h"

namespace {

struct plot_options {
  std::string matrix;
  std::string coordinate;
  std::string out = "walk.png";
  picture_format format = picture_format::kPng;
  std::string density;
  std::string raster;  // the landscape's raster: axes on the map
  int64_t num_of_point = 0;
  int64_t paths = 20;
  int64_t moves = 0;
  int64_t window = kDefaultWindow;
  int64_t size = 1600;
  bool size_given = false;  // else an SVG or a PDF is a print figure
  std::vector<std::string> trajectories;
};

void refuse_value(const flag_set& flags, const std::string& name, const std::string& value,
                  const std::string& reason) {
  usage_error(flags, "invalid value \"" + value + "\" for flag -" + name + ": " + reason);
}

plot_options parse_options(int argc, char** argv) {
  plot_options options;
  flag_set flags;
  flags.program_name = "random_move_plot";
  add_string_flag(&flags, &options.matrix, "matrix", "",
                  "input fitness matrix of the run (required).");
  add_string_flag(&flags, &options.coordinate, "original_coordinate", "",
                  "original coordinates of moving points; adds point k's start cell to pk.txt.");
  add_string_flag(&flags, &options.out, "out", options.out,
                  "output picture: a .png, .svg or .pdf file.");
  add_string_flag(&flags, &options.density, "density", "",
                  "writes the visits of every cell there, in the fitness matrix format.");
  add_string_flag(&flags, &options.raster, "raster", "",
                  "the raster the matrix was imported from (random_move_gis import): the axes "
                  "count its map coordinates, and its coordinate system is named.");
  add_int_flag(&flags, &options.num_of_point, "num_of_point", 0,
               "number of moving points of the run: reads exactly p0.txt to p(N-1).txt.");
  add_int_flag(
      &flags, &options.paths, "paths", options.paths,
      "number of trajectories drawn as paths, at most " + std::to_string(kMostPaths) + ".");
  add_int_flag(&flags, &options.moves, "moves", 0,
               "draws at most the first N moves of each path; 0 draws every move.");
  add_int_flag(&flags, &options.window, "window", options.window,
               "draws the last N of those moves of each path, older ones fainter; 0 draws them "
               "all.");
  add_int_flag(
      &flags, &options.size, "size", options.size,
      "longer side of the picture in pixels (in pt, 1/72 inch, for .svg and .pdf), at most; "
      "without it .svg and .pdf are 180 mm wide, as a journal prints a figure.");
  parse_outcome parsed = parse_command_line(flags, argc, argv);
  options.trajectories = std::move(parsed.remaining);
  options.size_given = was_given(parsed, "size");

  if (options.matrix.empty()) usage_error(flags, "flag is required: -matrix");
  if (!format_of(options.out, &options.format)) {
    refuse_value(flags, "out", options.out, "must end in .png, .svg or .pdf");
  }
  if (options.num_of_point < 0) {
    refuse_value(flags, "num_of_point", std::to_string(options.num_of_point),
                 "must not be negative");
  }
  if (options.num_of_point > 0 && !options.trajectories.empty()) {
    usage_error(flags, "-num_of_point names the trajectory files, so none may follow the options");
  }
  if (options.paths < 0 || options.paths > kMostPaths) {
    refuse_value(flags, "paths", std::to_string(options.paths),
                 "must lie from 0 to " + std::to_string(kMostPaths));
  }
  if (options.moves < 0) {
    refuse_value(flags, "moves", std::to_string(options.moves), "must not be negative");
  }
  if (options.window < 0) {
    refuse_value(flags, "window", std::to_string(options.window), "must not be negative");
  }
  if (options.size < kSmallestSize || options.size > kLargestSize) {
    refuse_value(
        flags, "size", std::to_string(options.size),
        "must lie from " + std::to_string(kSmallestSize) + " to " + std::to_string(kLargestSize));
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

std::vector<std::string> trajectory_files(const plot_options& options) {
  if (!options.trajectories.empty()) return options.trajectories;
  std::vector<std::string> files;
  if (options.num_of_point > 0) {
    stop_on(run_trajectory_files(options.num_of_point, &files));
  } else {
    stop_on(find_trajectory_files(".", &files));
    // An empty picture would pass for a run whose points never moved.
    if (files.empty()) {
      fatal_stop(
          "no trajectory file to read: the working directory holds no p0.txt, p1.txt, "
          "...; run random_move here first, or name the files after the options");
    }
  }
  return files;
}

// The points whose paths are drawn: the first files', numbered as their
// names say, or by their place among the files.
std::vector<int64_t> drawn_points(const plot_options& options) {
  std::vector<int64_t> points;
  for (std::size_t k = 0; k < options.trajectories.size() && int64_t(k) < options.paths; ++k) {
    const int64_t point = point_number(options.trajectories[k]);
    points.push_back(point >= 0 ? point : int64_t(k));
  }
  return points;
}

// An output named like an input (or like the other output) is refused
// before anything is written.
void refuse_overwriting(const plot_options& options) {
  std::vector<named_file> inputs = {{options.matrix, "-matrix"},
                                    {options.coordinate, "-original_coordinate"},
                                    {options.raster, "-raster"}};
  for (const std::string& file : options.trajectories) inputs.push_back({file, "trajectory file"});
  const named_file outputs[] = {{options.density, "-density"}, {options.out, "-out"}};
  stop_on(refuse_overwriting_inputs(inputs, outputs));
}

std::string summary_line(const plot_options& options, const picture_layout& layout,
                         uint64_t positions) {
  std::string files = count_of(options.trajectories.size(), "trajectory file");
  if (options.num_of_point == 0 && !options.trajectories.empty()) {
    files += " (" + options.trajectories.front();
    if (options.trajectories.size() > 1) files += " to " + options.trajectories.back();
    files += ")";
  }
  const char* unit = options.format == picture_format::kPng ? " pixels, " : " pt, ";
  return options.out + ": " + std::to_string(layout.width) + " by " +
         std::to_string(layout.height) + unit + files + ", " +
         count_of(int64_t(positions), "position") + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  plot_options options = parse_options(argc, argv);

  space_t space;
  const grid_shape shape = read_grid(options.matrix, &space);
  options.trajectories = trajectory_files(options);
  refuse_overwriting(options);
  // Both outputs are created before the trajectories are read, so that one
  // that cannot be written is found now; they are written, then published
  // together: all or none.
  output_file density_file, picture;
  if (!options.density.empty()) stop_on(density_file.open(options.density));
  stop_on(picture.open(options.out));
  std::vector<int64_t> starts;
  if (!options.coordinate.empty()) {
    stop_on(start_cells(options.coordinate, options.trajectories, shape, &starts));
  }

  map_frame map;
  if (!options.raster.empty()) {
    stop_on(read_map_frame(options.raster, shape, options.matrix, &map));
  }
  const map_frame* on_map = options.raster.empty() ? nullptr : &map;

  path_key key;
  key.points = drawn_points(options);
  key.window = options.window;
  key.moves = options.moves;
  const std::vector<int64_t>& points = key.points;
  const picture_layout layout = options.format == picture_format::kPng || options.size_given
                                    ? plan_picture(shape, int(options.size), key, on_map)
                                    : plan_print_picture(shape, key, on_map);
  const block_fitness fitness = average_blocks(space, layout.blocks);
  space_t().swap(space);  // the density takes its place

  visit_density density(shape);
  path_tracer tracer(layout.blocks, options.window);
  // A path shows its start, when known, and its first `moves` moves.
  const int64_t traced_positions = options.moves == 0 ? std::numeric_limits<int64_t>::max()
                                                      : options.moves + (starts.empty() ? 0 : 1);
  // Counting runs on the parsing threads; tracing needs the order of moves
  // and runs here.
  trajectory_reader reader(shape);
  bool traced = false;  // the current file's path is drawn
  trajectory_sink sink;
  sink.on_file = [&](std::size_t k) {
    traced = k < points.size();
    if (traced) tracer.begin(points[k], traced_positions);
    if (starts.empty()) return;
    const std::span<const int64_t> start(&starts[k], 1);
    density.add_concurrently(start);
    if (traced) tracer.add(start);
  };
  sink.in_order = [&](std::span<const int64_t> cells) {
    if (traced) tracer.add(cells);
  };
  sink.any_order = [&density](std::span<const int64_t> cells) { density.add_concurrently(cells); };
  stop_on(reader.read_files(options.trajectories, sink));
  tracer.finish();

  if (!options.density.empty()) {
    stop_on(write_visits_text(density.counts.data(), shape.rows, shape.columns, usable_cpus(),
                              &density_file));
    stop_on(density_file.close());
  }
  const std::vector<uint64_t> visits = sum_blocks(density, layout.blocks);
  picture_content content;
  content.fitness = &fitness;
  content.visits = &visits;
  content.paths = &tracer.paths();
  stop_on(write_picture(layout, content, options.format, options.out, &picture));
  pending_output* const written[] = {options.density.empty() ? nullptr : &density_file, &picture};
  stop_on(publish_outputs(written));

  write_all(STDOUT_FILENO, summary_line(options, layout, density.total()));
  return 0;
}
