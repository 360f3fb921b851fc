// The patch and mortality layers a study names on the map, as
// random_move_gis import -patches [-patch_field] -mortality and
// random_move_density -raster name them; read by georef/gdal/layer_set.h.
// Free of GDAL, so that a program names them without linking it.
#ifndef RANDOM_MOVE_GEOREF_LAYER_PATHS_H_
#define RANDOM_MOVE_GEOREF_LAYER_PATHS_H_

#include <string>

// An empty path names no layer.
struct layer_paths {
  std::string patches;      // a raster of patch ids, or polygons with patch_field
  std::string patch_field;  // empty: `patches` is a raster
  std::string mortality;    // a raster of chances of death
};

#endif  // RANDOM_MOVE_GEOREF_LAYER_PATHS_H_
