// Naming and placing start sites.
#include "georef/sites.h"

std::string site_name(const site& point) {
  std::string name = "point " + std::to_string(point.number);
  if (point.has_fid) name += " (FID " + std::to_string(point.fid) + ")";
  name += " at " + number_text(point.in_file.x) + ", " + number_text(point.in_file.y);
  // The comparison is exact. A site given in the raster's own system has equal points and is named
  // once; one brought from 15.5, 42 to 500300, 4650150 shows both pairs.
  if (point.at.x != point.in_file.x || point.at.y != point.in_file.y) {
    name += " (" + number_text(point.at.x) + ", " + number_text(point.at.y) +
            " in the raster's coordinate system)";
  }
  return name;
}

Status place_site(const georef& raster, const site& point, std::string_view points,
                  std::string_view raster_name, int64_t* row, int64_t* column) {
  // point.at is tested, not point.in_file, because the grid's geotransform applies to coordinates
  // in the raster's system alone.
  if (cell_of(raster, point.at, row, column)) return Status::ok();
  return Status::error(std::string(points) + " " + site_name(point) + " lies outside " +
                       std::string(raster_name) + outside_text(raster, point.at));
}

std::string never_moves_text(std::string_view points, const site& point, int64_t row,
                             int64_t column) {
  // Row and column are printed as passed, counted from 0 as place_site gives them.
  return std::string(points) + " " + site_name(point) + " lies on row " + std::to_string(row) +
         " column " + std::to_string(column) + ", whose fitness is 0: it will never move";
}
