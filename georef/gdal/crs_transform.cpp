// The transformation between two coordinate systems, made by PROJ.
#include "georef/gdal/crs_transform.h"

#include "georef/gdal/gdal_session.h"
#include "georef/gdal/raster.h"

Status make_crs_transform(const std::string& path, const OGRSpatialReference* from,
                          const OGRSpatialReference* to, const char* what,
                          crs_transform* transform) {
  // Null from the start, so the early ok returns mean "no transformation needed" and an old one
  // never lingers.
  transform->reset();
  if (from == nullptr || from->IsEmpty()) return Status::ok();
  if (to == nullptr) {
    return Status::error(path + " is in the coordinate system " + srs_name(from) +
                         ", but the raster has none to bring " + what + " into");
  }
  // Copies, because setting the axis order changes the object and the caller's are const.
  OGRSpatialReference source(*from);
  OGRSpatialReference target(*to);
  // Set on both before IsSame, which compares the axis mapping too: the same system with another
  // mapping would otherwise count as different.
  source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (source.IsSame(&target)) return Status::ok();
  CPLErrorReset();
  transform->reset(OGRCreateCoordinateTransformation(&source, &target));
  if (!*transform) {
    return Status::error(path + ": no transformation from " + srs_name(from) + " to " +
                         srs_name(to) + ": " + gdal_reason("PROJ knows none"));
  }
  return Status::ok();
}
