// The raster a landscape came from (random_move_gis import), read for where
// the landscape lies on the map: its geotransform, its coordinate system's
// name and the titles of the map's axes.
#ifndef RANDOM_MOVE_PLOT_MAP_RASTER_H_
#define RANDOM_MOVE_PLOT_MAP_RASTER_H_

#include <string>

#include "base/status.h"
#include "grid/grid_shape.h"
#include "plot/picture.h"

// Opens `raster` (any raster GDAL reads) and fills `map`. The raster's
// cells must be the interior of the landscape, `shape` with its zero frame,
// read from `matrix`; else the error says both sizes. A raster GDAL cannot
// open is refused with GDAL's reason, as random_move_gis refuses it. Once
// in a process: it starts GDAL.
Status read_map_frame(const std::string& raster, grid_shape shape, const std::string& matrix,
                      map_frame* map);

#endif  // RANDOM_MOVE_PLOT_MAP_RASTER_H_
