// The patch and mortality layers a study takes from GIS data, read onto a
// landscape raster's grid as random_move_gis import -patches, -patch_field
// and -mortality read them, and as random_move_density -raster reads them
// when they are GIS layers: with a patch field the patches are polygons,
// without one a raster (landscape_layers.h). The same reading and the same
// warnings in both programs, so that a study gives the same layers, and the
// same words, whichever program reads its map.
//
// Not thread-safe (GDAL's error state); start_gdal() first.
#ifndef RANDOM_MOVE_GEOREF_GDAL_LAYER_SET_H_
#define RANDOM_MOVE_GEOREF_GDAL_LAYER_SET_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "georef/gdal/landscape_layers.h"
#include "georef/gdal/raster.h"
#include "georef/layer_paths.h"

// The layers read, framed ((rows + 2) x (columns + 2), the frame 0).
struct layer_set {
  std::vector<int32_t> patches;   // empty: no patches read
  std::vector<double> mortality;  // empty: no mortality read
  layer_origin patches_origin;
  layer_origin mortality_origin;
};

// Reads the layers `paths` names onto the grid of `landscape`; a refused
// value or a layer that cannot be placed stops at once.
Status read_layer_set(const layer_paths& paths, const raster_file& landscape, layer_set* layers);

// The warnings of the layers read, a line each: the landscape's cells whose
// centre lies outside a layer raster ("warning: 4 of 24 cells of land.tif
// have their centre outside fine.tif: no patch there\n"); empty when none.
std::string layer_set_warnings(const layer_paths& paths, const raster_file& landscape,
                               const layer_set& layers);

#endif  // RANDOM_MOVE_GEOREF_GDAL_LAYER_SET_H_
