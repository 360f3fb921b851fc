// GDAL is started here, so that a picture without -raster never starts it.
#include "plot/map_raster.h"

#include "georef/gdal/gdal_session.h"
#include "georef/gdal/raster.h"

Status read_map_frame(const std::string& raster, grid_shape shape, const std::string& matrix,
                      map_frame* map) {
  start_gdal();
  raster_file file;
  Status status = open_raster(raster, &file);
  if (!status.is_ok()) return status;
  // The frame adds one cell on each side, so a raster of 98 by 198 cells matches a landscape of
  // 100 by 200.
  const int64_t rows = file.grid.rows + 2, columns = file.grid.columns + 2;
  if (rows != shape.rows || columns != shape.columns) {
    return Status::error(matrix + ": " + std::to_string(shape.rows) + " rows by " +
                         std::to_string(shape.columns) + " columns, but " + raster +
                         " with the zero frame around it has " + std::to_string(rows) + " by " +
                         std::to_string(columns));
  }
  // The map is filled only after both checks, so an error leaves it as it was. The transform is
  // the raster's own, not shifted for the frame.
  map->transform = file.grid.transform;
  const map_axis_titles titles = axis_titles(file.srs);
  map->x_title = titles.x;
  map->y_title = titles.y;
  map->crs = srs_name(file.srs);
  return Status::ok();
}
