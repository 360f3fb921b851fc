// random_move_gis import: a raster band becomes the fitness matrix in its
// zero frame, and start sites on the map become start positions.
#ifndef RANDOM_MOVE_GIS_IMPORT_H_
#define RANDOM_MOVE_GIS_IMPORT_H_

#include <cstdint>
#include <string>

#include "base/status.h"
#include "georef/cell_values.h"

struct import_options {
  std::string raster;
  int64_t band = 1;
  value_meaning meaning = value_meaning::kFitness;
  std::string matrix;
  std::string points;      // empty: no start sites
  std::string coordinate;  // where their start positions go
};

// Writes the outputs, both or none, and the summary on standard output.
Status run_import(const import_options& options);

#endif  // RANDOM_MOVE_GIS_IMPORT_H_
