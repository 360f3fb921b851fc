// The raster door's options, and its phases over the GDAL module's table
// (raster_module.h) when the build has GDAL; without it, the options alone,
// whose -raster is refused.
#include "density/raster_door.h"

#include <unistd.h>

#include <algorithm>

#include "base/quote.h"
#include "density/raster_module.h"
#include "driver/input_phases.h"
#include "driver/run_messages.h"
#include "georef/geotiff_name.h"
#include "georef/sites.h"
#include "movement/walk_checks.h"
#include "platform/driver_io.h"
#include "platform/write_all.h"

// Turns the raster options into the framed fitness grid and the start cells, and writes GeoTIFF
// outputs on the same raster, reaching GDAL only through the module's table of function pointers.
// Each class keeps an opaque handle made by that table and gives it back to the table for
// deletion. check_raster_options has to run first, because read_phases takes a loadable module for
// granted; read_phases then fills the landscape handle, which read_layers and the output writes
// reuse. Module calls that can fail report through a Status argument, which read_phases turns into
// a fatal stop and the other methods return.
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
  // Asks whether a flag was given, not what it holds: band and values have defaults (1 and
  // fitness) that would otherwise look like a choice.
  for (const char* name : {"band", "values", "points", "patch_field"}) {
    if (was_given(parsed, name) && !raster) {
      usage_error(flags, std::string("flag -") + name + " goes with -raster");
    }
  }
  // read_phases compares only with "resistance", so a misspelt word let through here would
  // silently be read as fitness.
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
  std::string missing;
  // Loading is tried while options are checked, so a module that cannot load is an option error
  // and not a stop halfway through the input. Testing raster first keeps GDAL unloaded in runs
  // without it.
  if (raster && raster_door_built() && raster_module(&missing) == nullptr) {
    const std::string& invoked = flags.program_name;
    // Keeps what follows the last slash: /opt/bin/prog gives prog. Without a slash rfind returns
    // npos, npos + 1 wraps to 0, and the whole name stays.
    const std::string name = invoked.substr(invoked.rfind('/') + 1);
    usage_error(flags, "flag -raster needs GDAL, and this " + name +
                           " cannot load its GDAL module: " + missing);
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

namespace {

// *values as `cells` zero values: on memory taken from `memory` when it
// gives some, else on fresh pages of its own.
Status allocate_values(std::size_t cells, const std::string& path, grid_memory* memory,
                       fitness_values* values) {
  *values = fitness_values();
  // A null from take is no error: control falls through to an ordinary resize.
  if (memory != nullptr) {
    if (void* block = memory->take(cells, sizeof(double))) {
      place_cells(block, cells, values);
      return Status::ok();
    }
  }
  // A failed resize throws; turning that into a Status lets read_phases stop with the raster's
  // path and the cell count.
  try {
    values->resize(cells);
  } catch (const std::exception&) {
    return Status::out_of_memory(path + ": not enough memory for a grid of " +
                                 std::to_string(cells) + " cells");
  }
  return Status::ok();
}

// The module's table; check_raster_options has refused -raster without it.
const raster_module_table& table() {
  const raster_module_table* loaded = raster_module(nullptr);
  if (loaded == nullptr) check(Status::error("the GDAL module is not loaded"));
  return *loaded;
}

}  // namespace

// Keeps the handle beside the table that made it, since the handle can be deleted only through
// that table. A landscape that was never read has no handle and deletes nothing.
struct raster_landscape::state {
  const raster_module_table* table = nullptr;
  void* handle = nullptr;
  ~state() {
    if (handle != nullptr) table->landscape_delete(handle);
  }
};

raster_landscape::raster_landscape() : state_(std::make_unique<state>()) {}
// Defined here because unique_ptr can destroy state only where the type is complete, and the
// header merely declares it.
raster_landscape::~raster_landscape() = default;

int raster_landscape::read_phases(const raster_options& options, const run_options& run,
                                  const parse_outcome& parsed, grid_memory* memory, int64_t threads,
                                  fitness_values* values, int64_t* width,
                                  std::vector<int64_t>* original_pos) {
  state& s = *state_;
  s.table = &table();
  if (s.handle == nullptr) s.handle = s.table->landscape_new();
  Status status = Status::ok();
  s.table->open_raster(s.handle, &options.path, &status);
  check(status);
  say(kMatrixBeginsMessage);
  s.table->open_band(s.handle, options.band, options.values == "resistance", &status);
  check(status);
  // The sites are placed first: a point outside, or too few of them, stops
  // the run before the long part.
  std::vector<placed_site> sites;
  if (!options.points.empty()) {
    s.table->place_sites(s.handle, &options.points, &sites, &status);
    check(status);
    check(check_start_count(options.points, static_cast<int64_t>(sites.size()), run.numOfPoint));
  }
  int64_t rows = 0, columns = 0;
  s.table->grid_size(s.handle, &rows, &columns);
  *width = columns + 2;
  // The frame adds a cell on each side, so a raster of 3 rows and 4 columns gives width 6 and (3 +
  // 2) * 6 = 30 cells.
  const auto cells = static_cast<std::size_t>((rows + 2) * *width);
  check(allocate_values(cells, options.path, memory, values));
  s.table->read_band(s.handle, threads, values->data(), &status);
  check(status);
  say(matrix_read_message(values->size()));

  // Without -points the starts come from the coordinates file, checked against the framed shape;
  // every_start keeps the on-grid check even when the run has no moves.
  if (options.points.empty()) {
    return coordinates_phase(run, parsed, {rows + 2, *width}, starts_checked::every_start,
                             original_pos);
  }
  say(kCoordinatesBeginMessage);
  original_pos->clear();
  std::string warnings;
  for (const placed_site& cell : sites) {
    // Sites count rows and columns from 0 without the frame, and each + 1 steps over it: with 4
    // raster columns (width 6), row 0, column 2 becomes 1 * 6 + 2 + 1 = 9.
    const int64_t index = (cell.row + 1) * *width + cell.column + 1;
    original_pos->push_back(index);
    // This test needs the band's values, so it cannot move up to where the sites are placed. A
    // start on fitness 0 is kept and only warned about.
    if ((*values)[static_cast<std::size_t>(index)] == 0) {
      warnings +=
          "warning: " + never_moves_text(options.points, cell.point, cell.row, cell.column) + "\n";
    }
  }
  say(kCoordinatesReadMessage);
  if (!warnings.empty()) write_all(STDERR_FILENO, warnings);
  return -1;
}

Status raster_landscape::read_layers(const layer_paths& paths, std::vector<int32_t>* patches,
                                     std::vector<double>* mortality, std::string* warnings) {
  state& s = *state_;
  // read_phases makes the handle and ends the program if opening fails, so once it has returned, a
  // non-null handle means an open raster and band.
  if (s.handle == nullptr) return Status::error("the landscape raster is not open");
  Status status = Status::ok();
  s.table->read_layers(s.handle, &paths, patches, mortality, warnings, &status);
  return status;
}

struct raster_output::state {
  const raster_module_table* table = nullptr;
  void* handle = nullptr;
  const raster_landscape* landscape = nullptr;
  ~state() {
    if (handle != nullptr) table->output_delete(handle);
  }
  // Fetches the handle at each write instead of in begin: an output is begun before the input is
  // read, when the landscape's handle is still null.
  const void* on() const { return landscape->state_->handle; }
};

raster_output::raster_output() : state_(std::make_unique<state>()) {}
raster_output::~raster_output() = default;

Status raster_output::begin(const std::string& path, const raster_landscape& landscape) {
  state& s = *state_;
  // Asks raster_module directly, not table(), so that a missing module comes back as a Status and
  // not as a fatal stop.
  s.table = raster_module(nullptr);
  if (s.table == nullptr) return Status::error(path + ": built without GDAL's module");
  if (s.handle == nullptr) s.handle = s.table->output_new();
  s.landscape = &landscape;
  Status status = Status::ok();
  s.table->output_begin(s.handle, &path, &status);
  return status;
}

// Needs begin to have set the table and the landscape, and read_phases to have filled that
// landscape.
Status raster_output::write(const visit_pieces& counts) {
  Status status = Status::ok();
  state_->table->output_write_pieces(state_->handle, state_->on(), &counts, &status);
  return status;
}
// The table's entries are plain function pointers, which cannot be overloaded, so each kind of
// cell has an entry of its own.
Status raster_output::write(const uint64_t* counts) {
  Status status = Status::ok();
  state_->table->output_write_counts(state_->handle, state_->on(), counts, &status);
  return status;
}
Status raster_output::write(const double* values) {
  Status status = Status::ok();
  state_->table->output_write_values(state_->handle, state_->on(), values, &status);
  return status;
}

Status raster_output::publish() {
  Status status = Status::ok();
  state_->table->output_publish(state_->handle, &status);
  return status;
}
void raster_output::withdraw() {
  // Without a handle, as when begin found no module, there is nothing to undo.
  if (state_->handle != nullptr) state_->table->output_withdraw(state_->handle);
}

bool raster_output::names_raster(const std::string& path) { return is_geotiff_path(path); }
