// Start sites from a point layer: any layer OGR reads (its first one), or a
// CSV with columns x and y, brought into the raster's coordinate system and
// placed on its cells. random_move_gis import -points and
// random_move_density -points read and place them here alike.
#ifndef RANDOM_MOVE_GEOREF_GDAL_POINTS_H_
#define RANDOM_MOVE_GEOREF_GDAL_POINTS_H_

#include <ogr_spatialref.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "georef/gdal/raster.h"
#include "georef/georef.h"
#include "georef/sites.h"

// Reads every feature of the first layer, in order. A feature without a
// point, a CSV value that is no number, or a layer in a coordinate system
// that cannot be brought into `raster_srs` (null: the raster has none) is
// refused, naming the point.
Status read_sites(const std::string& path, const OGRSpatialReference* raster_srs,
                  std::vector<site>* sites);

// The sites of the layer `points`, read as read_sites reads them, each on
// the cell of `raster` that holds it, in file order. A site outside the
// raster is refused in place_site's words (georef/sites.h), naming `points`
// and the raster's path.
Status place_sites(const std::string& points, const raster_file& raster,
                   std::vector<placed_site>* placed);

#endif  // RANDOM_MOVE_GEOREF_GDAL_POINTS_H_
