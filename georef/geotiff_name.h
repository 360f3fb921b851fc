// Whether an output's name asks for a GeoTIFF: it ends in .tif or .tiff, in
// any case. Free of GDAL, so that a program built without it refuses the
// same names that one built with it writes as GeoTIFF.
#ifndef RANDOM_MOVE_GEOREF_GEOTIFF_NAME_H_
#define RANDOM_MOVE_GEOREF_GEOTIFF_NAME_H_

#include <strings.h>

#include <string_view>

inline bool is_geotiff_path(std::string_view path) {
  for (const std::string_view extension : {std::string_view(".tif"), std::string_view(".tiff")}) {
    if (path.size() > extension.size() && strncasecmp(path.data() + path.size() - extension.size(),
                                                      extension.data(), extension.size()) == 0) {
      return true;
    }
  }
  return false;
}

#endif  // RANDOM_MOVE_GEOREF_GEOTIFF_NAME_H_
