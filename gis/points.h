// Start sites from a point layer: any layer OGR reads (its first one), or a
// CSV with columns x and y, brought into the raster's coordinate system.
#ifndef RANDOM_MOVE_GIS_POINTS_H_
#define RANDOM_MOVE_GIS_POINTS_H_

#include <ogr_spatialref.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gis/georef.h"
#include "base/status.h"

struct site {
  map_point at;        // in the raster's coordinate system
  map_point in_file;   // as the layer gives it
  int64_t number = 0;  // in file order, from 1
  int64_t fid = -1;    // the layer's feature id, when it has an id column
  bool has_fid = false;
};

// "point 3 (FID 7) at 512300.5, 4100020": how messages name a site, with
// the coordinates as the layer gives them, and in the raster's system too
// when they differ.
std::string site_name(const site& point);

// Reads every feature of the first layer, in order. A feature without a
// point, a CSV value that is no number, or a layer in a coordinate system
// that cannot be brought into `raster_srs` (null: the raster has none) is
// refused, naming the point.
Status read_sites(const std::string& path, const OGRSpatialReference* raster_srs,
                  std::vector<site>* sites);

#endif  // RANDOM_MOVE_GIS_POINTS_H_
