// random_move_density's landscape straight from a raster: -raster PATH
// [-band N] [-values fitness|resistance] in place of -matrix, and -points
// LAYER in place of -original_coordinate. The band is taken as
// random_move_gis import takes it (georef/gdal/band_reader.h: NoData never
// entered, the zero frame added, the band's scale and offset, the same
// refusals in the same words) and read a block of rows at a time straight
// into the fitness values the engine builds its tables from, with no matrix
// file between; the sites are placed as import -points places them
// (georef/gdal/points.h), and -patches and -mortality may be GIS layers
// read onto its grid as import reads them (density/fate_files.h). With
// -raster, an -out or -final ending in .tif or .tiff is a GeoTIFF on the
// raster's grid (georef/gdal/visit_raster.h).
//
// This header is free of GDAL, so that random_move_density builds without
// it: such a build registers the same options and refuses -raster as an
// option error saying it was built without GDAL.
//
// Not thread-safe: the driver calls these from its main thread, on the
// process that reads the input.
#ifndef RANDOM_MOVE_DENSITY_RASTER_DOOR_H_
#define RANDOM_MOVE_DENSITY_RASTER_DOOR_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/flags.h"
#include "base/status.h"
#include "driver/run_options.h"
#include "georef/layer_paths.h"
#include "grid/grid_memory.h"
#include "grid/matrix_reader.h"
#include "platform/output_file.h"
#include "visits/visits_file.h"

struct raster_options {
  std::string path;    // -raster: empty when the landscape is a matrix file
  int64_t band = 1;    // -band
  std::string values;  // -values: fitness or resistance
  std::string points;  // -points: the start sites, in place of -original_coordinate
};

// Whether this build reads rasters (it was built with GDAL).
bool raster_door_built();

// Registers -raster, -band, -values and -points, their values going to
// *options, which must outlive every parse of *flags.
void add_raster_options(flag_set* flags, raster_options* options);

// The option errors of the landscape's options, before any file is touched
// (usage_error: the message, the usage, exit status 2): -matrix and -raster
// together, -points and -original_coordinate together, -band, -values,
// -points or -patch_field without -raster, a -values that is neither fitness nor
// resistance, a GeoTIFF among `outputs` (-out, -final) without -raster, and
// -raster in a build without GDAL.
void check_raster_options(const flag_set& flags, const parse_outcome& parsed,
                          const raster_options& options, std::span<const named_file> outputs);

class raster_output;

// The raster a study's landscape comes from, open from the input phases to
// the writing of the outputs on its grid.
class raster_landscape {
 public:
  raster_landscape();
  ~raster_landscape();
  raster_landscape(const raster_landscape&) = delete;
  raster_landscape& operator=(const raster_landscape&) = delete;

  // The input phases with -raster, in the matrix and coordinates phases'
  // place and with their messages (driver/run_messages.h): opens the raster
  // and its band, places -points on it (or, without -points, runs the
  // coordinates phase of driver/input_phases.h), refuses a -num_of_point
  // beyond the sites as beyond a start file's lines, then reads the band
  // framed into *values, its memory taken from `memory` (nullptr: fresh
  // pages), on up to `threads` threads, and its width into *width; each
  // point's start goes to *original_pos as a cell index of the framed grid.
  // A site on a cell of fitness 0 gets import's warning on standard error.
  // A failure is the fatal stop. Returns the coordinates file the
  // coordinates phase opened, or -1.
  int read_phases(const raster_options& options, const run_options& run,
                  const parse_outcome& parsed, grid_memory* memory, int64_t threads,
                  fitness_values* values, int64_t* width, std::vector<int64_t>* original_pos);

  // After read_phases: the GIS layers `paths` names, read onto the raster's
  // grid as random_move_gis import -patches/-mortality reads them
  // (georef/gdal/layer_set.h), framed as the band is, into *patches and
  // *mortality (a vector stays empty for a path that is); the warnings of
  // cells outside a layer go to *warnings, a line each.
  Status read_layers(const layer_paths& paths, std::vector<int32_t>* patches,
                     std::vector<double>* mortality, std::string* warnings);

 private:
  friend class raster_output;
  struct state;
  std::unique_ptr<state> state_;
};

// A GeoTIFF output on the landscape's grid: begun before the input is read
// (the checks of platform/output_file.h's probe_output), written once the
// walk is done, published by publish_outputs.
class raster_output : public pending_output {
 public:
  raster_output();
  ~raster_output() override;
  raster_output(const raster_output&) = delete;
  raster_output& operator=(const raster_output&) = delete;

  // Whether `path` names a GeoTIFF (.tif or .tiff, in any case).
  static bool names_raster(const std::string& path);

  // Begins `path` for cells on the grid of `landscape`, which must outlive
  // this output and be read (read_phases) before a write.
  Status begin(const std::string& path, const raster_landscape& landscape);

  // Writes the framed grid's cells ((rows + 2) x (columns + 2), the frame
  // left out) and closes the file; NoData where the raster has NoData.
  Status write(const visit_pieces& counts);
  Status write(const uint64_t* counts);
  Status write(const double* values);

  Status publish() override;
  void withdraw() override;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

#endif  // RANDOM_MOVE_DENSITY_RASTER_DOOR_H_
