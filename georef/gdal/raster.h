// Opening the raster a landscape comes from (random_move_gis import, and
// random_move_plot -raster, which labels its axes on the map), or whose grid
// random_move_gis export writes onto, with what a user needs to know of it.
#ifndef RANDOM_MOVE_GEOREF_GDAL_RASTER_H_
#define RANDOM_MOVE_GEOREF_GDAL_RASTER_H_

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

// The map's two axes as a picture labels them, with their unit:
// "easting (metre)" and "northing (metre)" in a projected system,
// "longitude (degree)" and "latitude (degree)" in a geographic one, "map x"
// and "map y" in none or another.
struct map_axis_titles {
  std::string x;
  std::string y;
};
map_axis_titles axis_titles(const OGRSpatialReference* srs);

#endif  // RANDOM_MOVE_GEOREF_GDAL_RASTER_H_
