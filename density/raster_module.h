// The table of GDAL operations that random_move_density's raster door
// (raster_door.h) calls, and its loading. The operations live in a module
// of their own (density/gdal/, random_move_density_gdal.so), which the
// door opens with dlopen the first time -raster is given: a run without
// -raster never loads GDAL, whose ~115 libraries would otherwise cost every
// start about 80 ms. The programs export their symbols (ENABLE_EXPORTS),
// so that the module's references to the libraries both hold (the
// temporary files' registry, the stop hook) bind to the program's one copy.
//
// The table is C linkage, found by dlsym under its plain name; its types are
// this build's (module and programs are built together), and a module of
// another version of the table is refused. Its handles are owned by the
// caller, which deletes them through the table. Not thread-safe: the door
// calls it from one thread.
#ifndef RANDOM_MOVE_DENSITY_RASTER_MODULE_H_
#define RANDOM_MOVE_DENSITY_RASTER_MODULE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "georef/layer_paths.h"
#include "georef/sites.h"
#include "visits/visits_file.h"

// Raised whenever the table changes.
constexpr uint32_t kRasterModuleVersion = 2;

extern "C" {

struct raster_module_table {
  uint32_t version;  // kRasterModuleVersion of the module's build

  // The landscape: an open raster, its band and its NoData cells.
  void* (*landscape_new)();
  void (*landscape_delete)(void* landscape);
  // Opens the raster `path` (GDAL started on the first call).
  void (*open_raster)(void* landscape, const std::string* path, Status* result);
  // Band `band` from 1, values a resistance when `resistance` is nonzero.
  void (*open_band)(void* landscape, int64_t band, int resistance, Status* result);
  // The sites of the layer `points`, placed on the raster.
  void (*place_sites)(void* landscape, const std::string* points, std::vector<placed_site>* sites,
                      Status* result);
  // The raster's rows and columns (no frame).
  void (*grid_size)(const void* landscape, int64_t* rows, int64_t* columns);
  // The band framed into `framed` ((rows + 2) x (columns + 2), zero), on up
  // to `threads` threads.
  void (*read_band)(void* landscape, int64_t threads, double* framed, Status* result);
  // The GIS layers `paths` names, on the raster's grid, framed
  // (georef/gdal/layer_set.h), each into its vector (left empty for a path
  // that is empty), and their warnings (lines) into *warnings.
  void (*read_layers)(void* landscape, const layer_paths* paths, std::vector<int32_t>* patches,
                      std::vector<double>* mortality, std::string* warnings, Status* result);

  // A GeoTIFF output on a landscape's grid (georef/gdal/visit_raster.h).
  void* (*output_new)();
  void (*output_delete)(void* output);
  void (*output_begin)(void* output, const std::string* path, Status* result);
  void (*output_write_pieces)(void* output, const void* landscape, const visit_pieces* counts,
                              Status* result);
  void (*output_write_counts)(void* output, const void* landscape, const uint64_t* counts,
                              Status* result);
  void (*output_write_values)(void* output, const void* landscape, const double* values,
                              Status* result);
  void (*output_publish)(void* output, Status* result);
  void (*output_withdraw)(void* output);
};

// The module's one entry point.
const raster_module_table* random_move_raster_module();
}

// The module's file name, and where it is looked for: beside the program
// (/proc/self/exe's folder: the build tree), then in the installed library
// folder relative to the program's.
const char* raster_module_name();
std::vector<std::string> raster_module_places();

// The table, loaded on the first call; null, with *error saying which file
// is missing or why it does not load, when it cannot be.
const raster_module_table* raster_module(std::string* error);

#endif  // RANDOM_MOVE_DENSITY_RASTER_MODULE_H_
