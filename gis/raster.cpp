// Raster opening and naming.
#include "gis/raster.h"

#include "gis/gdal_session.h"

Status open_raster(const std::string& path, raster_file* raster) {
  CPLErrorReset();
  raster->path = path;
  // GDAL_OF_VERBOSE_ERROR makes a failed open leave an error message for gdal_reason to report.
  raster->dataset.reset(
      GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR));
  if (!raster->dataset) {
    return Status::io_error("cannot open " + path + " as a raster: " +
                                gdal_reason("not in a raster format GDAL reads"),
                            0);
  }
  GDALDataset& dataset = *raster->dataset;
  raster->grid.rows = dataset.GetRasterYSize();
  raster->grid.columns = dataset.GetRasterXSize();
  raster->has_transform = dataset.GetGeoTransform(raster->grid.transform.data()) == CE_None;
  // The identity maps a cell to its own indices: column 3, row 2 gives x = 0 + 3*1 + 2*0 = 3 and y
  // = 0 + 3*0 + 2*1 = 2.
  if (!raster->has_transform) raster->grid.transform = {0, 1, 0, 0, 0, 1};
  raster->srs = dataset.GetSpatialRef();
  // An empty system is turned into null, so that callers have one test for "none".
  if (raster->srs != nullptr && raster->srs->IsEmpty()) raster->srs = nullptr;
  CPLErrorReset();  // a missing geotransform is no failure
  return Status::ok();
}

std::string srs_name(const OGRSpatialReference* srs) {
  if (srs == nullptr) return "none";
  std::string name = srs->GetName() != nullptr ? srs->GetName() : "unnamed";
  const char* authority = srs->GetAuthorityName(nullptr);
  const char* code = srs->GetAuthorityCode(nullptr);
  // The suffix needs both parts; a system without an authority code is given by its name alone.
  if (authority != nullptr && code != nullptr) {
    name += " (";
    name += authority;
    name += ':';
    name += code;
    name += ')';
  }
  return name;
}
