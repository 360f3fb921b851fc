// Start sites on a raster's grid, in the words random_move_gis uses for
// them: how a site is named, the cell that holds it, and the notes on a site
// off the raster or on a cell never entered. Free of GDAL, so that the R
// package places map points with this same code.
#ifndef RANDOM_MOVE_GEOREF_SITES_H_
#define RANDOM_MOVE_GEOREF_SITES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/status.h"
#include "georef/georef.h"

struct site {
  map_point at;        // in the raster's coordinate system
  map_point in_file;   // as the layer gives it
  int64_t number = 0;  // in file order, from 1
  int64_t fid = -1;    // the layer's feature id, when it has an id column
  bool has_fid = false;
};

// A site and the cell of the raster that holds it.
struct placed_site {
  site point;
  int64_t row = 0;
  int64_t column = 0;
};

// "point 3 (FID 7) at 512300.5, 4100020": how messages name a site, with
// the coordinates as the layer gives them, and in the raster's system too
// when they differ.
std::string site_name(const site& point);

// The cell of `raster` that holds the site, or the error
// "POINTS point 3 at X, Y lies outside RASTER, whose extent is x from ...",
// where POINTS and RASTER name the layer and the raster; for a rotated
// raster, where the site falls in its own columns and rows instead.
Status place_site(const georef& raster, const site& point, std::string_view points,
                  std::string_view raster_name, int64_t* row, int64_t* column);

// "POINTS point 3 at X, Y lies on row R column C, whose fitness is 0: it
// will never move", the note on a site whose cell is never entered.
std::string never_moves_text(std::string_view points, const site& point, int64_t row,
                             int64_t column);

#endif  // RANDOM_MOVE_GEOREF_SITES_H_
