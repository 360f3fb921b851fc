// The layers that lie on a landscape raster's grid beside its fitness,
// made from GIS data: patch ids from a categorical raster or from a polygon
// layer, and chances of death from a raster of chances. Each comes out in
// the landscape's shape with its zero frame, (rows + 2) x (columns + 2)
// values row by row with the frame's cells 0, as the patch and mortality
// files hold them (grid/layer_reader.h).
//
// A layer raster (its first band; a band stored scaled holds stored value x
// scale + offset) gives every landscape cell the value of the layer's cell
// that holds the landscape cell's centre: on the landscape's own grid that
// is the cell itself, on another grid the nearest cell, the centre brought
// into the layer's coordinate system when it has another. NoData, and a
// centre outside the layer, give 0 (no patch, no death). Polygons are burned
// onto the landscape's grid: a cell whose centre lies inside a polygon takes
// the polygon's id from the field named, later features over earlier ones.
//
// Patch ids are whole numbers from 0 (no patch) to 2147483647, chances lie
// in [0, 1]; any other value, NaN included, is refused with the words of
// grid/layer_reader.h, naming the layer's cell or feature.
//
// Not thread-safe (GDAL's error state); start_gdal() first.
#ifndef RANDOM_MOVE_GEOREF_GDAL_LANDSCAPE_LAYERS_H_
#define RANDOM_MOVE_GEOREF_GDAL_LANDSCAPE_LAYERS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "georef/gdal/raster.h"

// Where a layer's values came from, for the summary.
struct layer_origin {
  // "on the landscape's grid", "by nearest cell from its 90 by 95 grid" or
  // "12 polygons, field ID, burned where a cell's centre lies inside".
  std::string how;
  int64_t no_data = 0;  // landscape cells that fell on a NoData cell
  int64_t outside = 0;  // landscape cells whose centre lies outside the layer
};

Status patches_from_raster(const std::string& path, const raster_file& landscape,
                           std::vector<int32_t>* framed, layer_origin* origin);
Status patches_from_polygons(const std::string& path, const std::string& field,
                             const raster_file& landscape, std::vector<int32_t>* framed,
                             layer_origin* origin);
Status mortality_from_raster(const std::string& path, const raster_file& landscape,
                             std::vector<double>* framed, layer_origin* origin);

#endif  // RANDOM_MOVE_GEOREF_GDAL_LANDSCAPE_LAYERS_H_
