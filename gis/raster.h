// Opening the raster a landscape comes from, or whose grid export writes
// onto, with what a user needs to know of it.
#ifndef RANDOM_MOVE_GIS_RASTER_H_
#define RANDOM_MOVE_GIS_RASTER_H_

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <string>

#include "base/status.h"
#include "georef/georef.h"

struct raster_file {
  std::string path;
  GDALDatasetUniquePtr dataset;
  georef grid;
  bool has_transform = false;                // false: the identity stands in
  const OGRSpatialReference* srs = nullptr;  // owned by the dataset; null if none
};

// Opens `path` read-only as a raster; the error carries GDAL's reason.
Status open_raster(const std::string& path, raster_file* raster);

// "WGS 84 / UTM zone 33N (EPSG:32633)", or "none".
std::string srs_name(const OGRSpatialReference* srs);

#endif  // RANDOM_MOVE_GIS_RASTER_H_
