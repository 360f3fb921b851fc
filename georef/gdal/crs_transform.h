// Bringing a layer's coordinates into a landscape raster's coordinate
// system: start sites, patch polygons and the cells of a layer raster all
// go through here, so that every door refuses a system it cannot place in
// the same words.
#ifndef RANDOM_MOVE_GEOREF_GDAL_CRS_TRANSFORM_H_
#define RANDOM_MOVE_GEOREF_GDAL_CRS_TRANSFORM_H_

#include <ogr_spatialref.h>

#include <memory>
#include <string>

#include "base/status.h"

struct crs_transform_deleter {
  void operator()(OGRCoordinateTransformation* transform) const {
    OGRCoordinateTransformation::DestroyCT(transform);
  }
};
using crs_transform = std::unique_ptr<OGRCoordinateTransformation, crs_transform_deleter>;

// The transformation from `from` (the system of `path`'s data) into `to`,
// both taking x as easting or longitude whatever their axes; null (and ok)
// when none is needed: `from` is null or empty (the data is taken to be in
// `to`'s system), or both are the same. `from` with `to` null is refused:
// "PATH is in the coordinate system S, but the raster has none to bring
// WHAT into" (WHAT: "its points", "its polygons", "its cells").
Status make_crs_transform(const std::string& path, const OGRSpatialReference* from,
                          const OGRSpatialReference* to, const char* what,
                          crs_transform* transform);

#endif  // RANDOM_MOVE_GEOREF_GDAL_CRS_TRANSFORM_H_
