// Start sites from a point layer: any layer OGR reads (its first one), or a
// CSV with columns x and y, brought into the raster's coordinate system.
#ifndef RANDOM_MOVE_GIS_POINTS_H_
#define RANDOM_MOVE_GIS_POINTS_H_

#include <ogr_spatialref.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "georef/georef.h"
#include "georef/sites.h"

// Reads every feature of the first layer, in order. A feature without a
// point, a CSV value that is no number, or a layer in a coordinate system
// that cannot be brought into `raster_srs` (null: the raster has none) is
// refused, naming the point.
Status read_sites(const std::string& path, const OGRSpatialReference* raster_srs,
                  std::vector<site>* sites);

#endif  // RANDOM_MOVE_GIS_POINTS_H_
