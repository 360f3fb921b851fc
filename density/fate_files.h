// random_move_density's options of the walk with fates
// (connectivity/fates.h): -patches and -mortality, the layers read beside
// the landscape, and -deaths and -connectivity, the outputs they add. The
// driver calls these between its own phases, so that the program's main
// stays the driver of one walk. With -raster, -patches and -mortality may
// also be GIS layers (georef/layer_file_kind.h decides), read onto the
// landscape raster's grid as random_move_gis import reads them, polygons
// with -patch_field (raster_door.h).
#ifndef RANDOM_MOVE_DENSITY_FATE_FILES_H_
#define RANDOM_MOVE_DENSITY_FATE_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/flags.h"
#include "base/status.h"
#include "connectivity/fates.h"
#include "density/raster_door.h"
#include "engine/density_engine.h"
#include "grid/grid_shape.h"
#include "platform/output_file.h"

struct fate_options {
  std::string patches;       // -patches: a patch id a cell
  std::string patch_field;   // -patch_field: -patches are polygons, their ids in this field
  std::string mortality;     // -mortality: a chance of death a cell
  std::string deaths;        // -deaths: deaths a cell (a visit file)
  std::string connectivity;  // -connectivity: the CSV of the links
};

// Registers the four and -patch_field, values to *options (which must
// outlive every parse).
void add_fate_flags(flag_set* flags, fate_options* options);

// The option errors: an empty value, -connectivity or -patch_field without
// -patches.
void check_fate_options(const flag_set& flags, const parse_outcome& parsed,
                        const fate_options& options);

// Whether the walk is the one with fates: any of the four given.
bool walks_fates(const fate_options& options);

// The inputs and outputs, for refuse_overwriting_inputs.
void add_fate_files(const fate_options& options, std::vector<named_file>* inputs,
                    std::vector<named_file>* outputs);

// The layers as read.
struct fate_inputs {
  std::vector<int32_t> patches;
  std::vector<double> mortality;
};

// On the reading process: reads the layers given, of the landscape's shape;
// a fault is the fatal stop with the reader's words. With `raster` (the
// landscape of -raster, read), a layer that is no matrix file is read onto
// its grid, and its warnings go to standard error; without, such a layer is
// refused with the way to it.
void read_fate_layers(const fate_options& options, grid_shape landscape, raster_landscape* raster,
                      fate_inputs* inputs);

// After job_share_values: every process holds the layers of `cells` cells.
void share_fate_layers(const fate_options& options, std::size_t cells, fate_inputs* inputs);

// The walk's view of them, named by their files.
fate_layers layers_of(const fate_options& options, const fate_inputs& inputs);

// -exact with -mortality over the processes of a run, as
// propagate_exact_in_job (density_outputs.h) runs -exact: one process
// propagates its study, of several the reading process propagates every
// point and the others none. The arrays are the reading process's.
Status propagate_exact_fates_in_job(density_study study, const fate_layers& layers,
                                    const density_hooks& hooks, bool reads_input, bool alone,
                                    double* visits, double* final_distribution, double* deaths);

// The expected points alive after the last move: the final distribution's
// sum, in cell order.
double expected_alive(const double* final_distribution, std::size_t cells);

// The CSV of the link counts (of every process) into `file`.
Status write_links(const link_counts& links, output_file* file);

// The moves a sampled walk took, from its visits (`cells` counts, every
// process's): each point's start is one visit and each move it took one
// more, so a point that died took fewer than it was given. Summed on up to
// `threads` threads.
double moves_taken(const uint64_t* visits, int64_t cells, int64_t points, int64_t threads);

// "-mortality m.txt: 940 of 1000 points alive after the last move\n"; an
// expectation is written as the shortest decimal that reads back.
std::string alive_text(const fate_options& options, double alive, int64_t points);

#endif  // RANDOM_MOVE_DENSITY_FATE_FILES_H_
