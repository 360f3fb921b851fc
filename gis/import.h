// random_move_gis import: a raster band becomes the fitness matrix in its
// zero frame, start sites on the map become start positions, and patches
// and chances of death on the map become the patch and mortality files on
// the landscape's grid.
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
  std::string matrix;         // empty: no fitness matrix (the layers alone)
  std::string points;         // empty: no start sites
  int64_t random_points = 0;  // > 0: start positions drawn at random instead
  uint64_t seed = 0;          // of the random draw, when seed_given
  bool seed_given = false;
  std::string coordinate;   // where the start positions go
  std::string patches;      // a raster of patch ids, or polygons with patch_field
  std::string patch_field;  // empty: `patches` is a raster
  std::string patches_out;  // the patch file
  std::string mortality;    // a raster of chances of death
  std::string mortality_out;
};

// Writes the outputs, both or none, and the summary on standard output.
// With random_points, the start positions are drawn from the fitness grid
// it writes (sampling/random_starts.h), with `seed`, or one from the system
// when none was given, which the summary names.
Status run_import(import_options options);

#endif  // RANDOM_MOVE_GIS_IMPORT_H_
