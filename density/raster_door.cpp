// The raster door's options, and its phases over the GDAL libraries
// (georef/gdal/) when the build has GDAL; without it, the options alone,
// whose -raster is refused.
#include "density/raster_door.h"

#include <unistd.h>

#include <algorithm>

#include "base/quote.h"
#include "driver/input_phases.h"
#include "driver/run_messages.h"
#include "georef/geotiff_name.h"
#include "movement/walk_checks.h"
#include "platform/driver_io.h"
#include "platform/write_all.h"

#if RM_DENSITY_GDAL
#include "georef/cell_values.h"
#include "georef/gdal/band_reader.h"
#include "georef/gdal/gdal_output.h"
#include "georef/gdal/gdal_session.h"
#include "georef/gdal/points.h"
#include "georef/gdal/raster.h"
#include "georef/gdal/visit_raster.h"
#include "georef/sites.h"
#endif

bool raster_door_built() { return RM_DENSITY_GDAL != 0; }

void add_raster_options(flag_set* flags, raster_options* options) {
  add_string_flag(flags, &options->path, "raster", "",
                  "the landscape as a raster GDAL reads, in place of -matrix (taken as "
                  "random_move_gis import takes it).");
  add_int_flag(flags, &options->band, "band", 1, "the band of -raster that holds the values.");
  add_string_flag(flags, &options->values, "values", "fitness",
                  "what the values of -raster are: fitness, or resistance (fitness = 1 / value).");
  add_string_flag(flags, &options->points, "points", "",
                  "start sites on -raster's map, in place of -original_coordinate: a point "
                  "layer, or a CSV with columns x and y; point k starts at the k-th.");
}

void check_raster_options(const flag_set& flags, const parse_outcome& parsed,
                          const raster_options& options, std::span<const named_file> outputs) {
  const bool raster = was_given(parsed, "raster");
  if (raster && was_given(parsed, "matrix")) {
    usage_error(flags, "flags -matrix and -raster are two ways to the landscape: give one");
  }
  if (was_given(parsed, "points") && was_given(parsed, "original_coordinate")) {
    usage_error(flags,
                "flags -points and -original_coordinate are two ways to the start "
                "positions: give one");
  }
  for (const char* name : {"band", "values", "points"}) {
    if (was_given(parsed, name) && !raster) {
      usage_error(flags, std::string("flag -") + name + " goes with -raster");
    }
  }
  if (options.values != "fitness" && options.values != "resistance") {
    usage_error(flags, "invalid value " + quote(options.values) +
                           " for flag -values: must be fitness or resistance");
  }
  for (const named_file& output : outputs) {
    if (raster_output::names_raster(output.path) && !raster) {
      usage_error(flags, "invalid value " + quote(output.path) + " for flag " + output.role +
                             ": a GeoTIFF takes the grid of -raster, and there is none (write "
                             "text or .npy)");
    }
  }
  if (raster && !raster_door_built()) {
    // The program's own name, as a build names it: the MPI twin's too.
    const std::string& invoked = flags.program_name;
    const std::string name = invoked.substr(invoked.rfind('/') + 1);
    usage_error(flags, "flag -raster needs GDAL, and this " + name +
                           " was built without it: give the landscape as -matrix (random_move_gis "
                           "import writes one from a raster)");
  }
}

#if RM_DENSITY_GDAL

namespace {

void start_gdal_once() {
  static const bool started = (start_gdal(), true);
  (void)started;
}

// *values as `cells` zero values: on memory taken from `memory` when it
// gives some, else on fresh pages of its own.
Status allocate_values(std::size_t cells, const std::string& path, grid_memory* memory,
                       fitness_values* values) {
  *values = fitness_values();
  if (memory != nullptr) {
    if (void* block = memory->take(cells, sizeof(double))) {
      place_cells(block, cells, values);
      return Status::ok();
    }
  }
  try {
    values->resize(cells);
  } catch (const std::exception&) {
    return Status::out_of_memory(path + ": not enough memory for a grid of " +
                                 std::to_string(cells) + " cells");
  }
  return Status::ok();
}

}  // namespace

struct raster_landscape::state {
  raster_file raster;
  band_reader reader;
  framed_band found;
};

raster_landscape::raster_landscape() : state_(std::make_unique<state>()) {}
raster_landscape::~raster_landscape() = default;

int raster_landscape::read_phases(const raster_options& options, const run_options& run,
                                  const parse_outcome& parsed, grid_memory* memory, int64_t threads,
                                  fitness_values* values, int64_t* width,
                                  std::vector<int64_t>* original_pos) {
  start_gdal_once();
  state& s = *state_;
  check(open_raster(options.path, &s.raster));
  say(kMatrixBeginsMessage);
  const value_meaning meaning =
      options.values == "resistance" ? value_meaning::kResistance : value_meaning::kFitness;
  check(s.reader.open(s.raster, options.band, meaning));
  // The sites are placed first: a point outside, or too few of them, stops
  // the run before the long part.
  std::vector<placed_site> sites;
  if (!options.points.empty()) {
    check(place_sites(options.points, s.raster, &sites));
    check(check_start_count(options.points, static_cast<int64_t>(sites.size()), run.numOfPoint));
  }
  const georef& grid = s.raster.grid;
  *width = grid.columns + 2;
  const auto cells = static_cast<std::size_t>((grid.rows + 2) * *width);
  check(allocate_values(cells, options.path, memory, values));
  check(read_framed_band(s.reader, threads, values->data(), &s.found));
  say(matrix_read_message(values->size()));

  if (options.points.empty()) {
    return coordinates_phase(run, parsed, {grid.rows + 2, *width}, starts_checked::every_start,
                             original_pos);
  }
  say(kCoordinatesBeginMessage);
  original_pos->clear();
  std::string warnings;
  for (const placed_site& cell : sites) {
    const int64_t index = (cell.row + 1) * *width + cell.column + 1;
    original_pos->push_back(index);
    if ((*values)[static_cast<std::size_t>(index)] == 0) {
      warnings +=
          "warning: " + never_moves_text(options.points, cell.point, cell.row, cell.column) + "\n";
    }
  }
  say(kCoordinatesReadMessage);
  if (!warnings.empty()) write_all(STDERR_FILENO, warnings);
  return -1;
}

struct raster_output::state {
  gdal_output output;
  const raster_landscape* landscape = nullptr;
};

raster_output::raster_output() : state_(std::make_unique<state>()) {}
raster_output::~raster_output() = default;

Status raster_output::begin(const std::string& path, const raster_landscape& landscape) {
  start_gdal_once();
  state_->landscape = &landscape;
  return begin_visit_raster(path, &state_->output);
}

Status raster_output::write(const visit_pieces& counts) {
  const raster_landscape::state& on = *state_->landscape->state_;
  const char* type_name = nullptr;
  return write_visit_raster(counts, on.raster, on.found.cells, &state_->output, &type_name);
}
Status raster_output::write(const uint64_t* counts) {
  const raster_landscape::state& on = *state_->landscape->state_;
  const char* type_name = nullptr;
  return write_visit_raster(counts, on.raster, on.found.cells, &state_->output, &type_name);
}
Status raster_output::write(const double* values) {
  const raster_landscape::state& on = *state_->landscape->state_;
  const char* type_name = nullptr;
  return write_visit_raster(values, on.raster, on.found.cells, &state_->output, &type_name);
}

Status raster_output::publish() { return state_->output.publish(); }
void raster_output::withdraw() { state_->output.withdraw(); }

#else  // RM_DENSITY_GDAL: no raster is ever opened; -raster is an option error.

struct raster_landscape::state {};

raster_landscape::raster_landscape() : state_(std::make_unique<state>()) {}
raster_landscape::~raster_landscape() = default;

int raster_landscape::read_phases(const raster_options&, const run_options&, const parse_outcome&,
                                  grid_memory*, int64_t, fitness_values*, int64_t*,
                                  std::vector<int64_t>*) {
  check(Status::error("built without GDAL: no raster can be read"));
  return -1;
}

struct raster_output::state {};

raster_output::raster_output() : state_(std::make_unique<state>()) {}
raster_output::~raster_output() = default;

Status raster_output::begin(const std::string&, const raster_landscape&) {
  return Status::error("built without GDAL: no raster can be written");
}
Status raster_output::write(const visit_pieces&) { return Status::error("built without GDAL"); }
Status raster_output::write(const uint64_t*) { return Status::error("built without GDAL"); }
Status raster_output::write(const double*) { return Status::error("built without GDAL"); }
Status raster_output::publish() { return Status::error("built without GDAL"); }
void raster_output::withdraw() {}

#endif  // RM_DENSITY_GDAL

bool raster_output::names_raster(const std::string& path) { return is_geotiff_path(path); }
