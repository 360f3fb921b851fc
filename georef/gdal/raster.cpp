// Raster opening and naming.
#include "georef/gdal/raster.h"

#include "georef/gdal/gdal_session.h"

Status open_raster(const std::string& path, raster_file* raster) {
  CPLErrorReset();
  raster->path = path;
  raster->dataset.reset(
      GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR));
  if (!raster->dataset) {
    return Status::io_error(
        "cannot open " + path + " as a raster: " + gdal_reason("not in a raster format GDAL reads"),
        0);
  }
  GDALDataset& dataset = *raster->dataset;
  raster->grid.rows = dataset.GetRasterYSize();
  raster->grid.columns = dataset.GetRasterXSize();
  raster->has_transform = dataset.GetGeoTransform(raster->grid.transform.data()) == CE_None;
  // The identity puts x at the column and y at the row: the corner of row 2, column 3 lies at map
  // x 3, y 2, with y growing down the raster.
  if (!raster->has_transform) raster->grid.transform = {0, 1, 0, 0, 0, 1};
  raster->srs = dataset.GetSpatialRef();
  // An empty system is turned into null, so that callers need just the one test for a raster
  // without a system.
  if (raster->srs != nullptr && raster->srs->IsEmpty()) raster->srs = nullptr;
  CPLErrorReset();  // a missing geotransform is no failure
  return Status::ok();
}

std::string srs_name(const OGRSpatialReference* srs) {
  if (srs == nullptr) return "none";
  std::string name = srs->GetName() != nullptr ? srs->GetName() : "unnamed";
  const char* authority = srs->GetAuthorityName(nullptr);
  const char* code = srs->GetAuthorityCode(nullptr);
  // The brackets need both parts: a system with a name but no authority code is given by its name
  // alone.
  if (authority != nullptr && code != nullptr) {
    name += " (";
    name += authority;
    name += ':';
    name += code;
    name += ')';
  }
  return name;
}

map_axis_titles axis_titles(const OGRSpatialReference* srs) {
  const auto with_unit = [](const char* axis, const char* unit) {
    std::string title = axis;
    if (unit != nullptr && *unit != '\0') title = title + " (" + unit + ")";
    return title;
  };
  if (srs != nullptr && srs->IsProjected()) {
    const char* unit = nullptr;
    // Called for the unit's name, which it stores in unit; the conversion factor it returns is not
    // needed.
    srs->GetLinearUnits(&unit);
    return {with_unit("easting", unit), with_unit("northing", unit)};
  }
  if (srs != nullptr && srs->IsGeographic()) {
    const char* unit = nullptr;
    srs->GetAngularUnits(&unit);
    return {with_unit("longitude", unit), with_unit("latitude", unit)};
  }
  return {"map x", "map y"};
}
