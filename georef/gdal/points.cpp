// A CSV is read by OGR's CSV driver, which knows its quoting and separators,
// but its x and y are parsed here: OGR would read a value that is no number
// as 0 and put the point on the wrong cell.
#include "georef/gdal/points.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <strings.h>

#include <charconv>
#include <cmath>
#include <memory>

#include "base/quote.h"
#include "georef/gdal/crs_transform.h"
#include "georef/gdal/gdal_session.h"
#include "georef/gdal/raster.h"

namespace {

// The ending is compared without regard to case, so sites.CSV counts as well. The size test keeps
// the offset from wrapping below zero on a short path.
bool is_csv(const std::string& path) {
  return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".csv") == 0;
}

// Succeeds when what is left after trimming blanks is one finite number to its last character: "
// 500000 " gives 500000, while "12a" stops at the a and is refused.
bool parse_coordinate(std::string_view text, double* value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // std::from_chars takes a leading minus but no plus, so "+15.5" would fail without this step.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  // The order counts: *value is looked at after the parse has succeeded, since a failed one leaves
  // it unwritten. std::from_chars also reads "inf" and "nan", which the last test turns away.
  return !text.empty() && error == std::errc() && end == text.data() + text.size() &&
         std::isfinite(*value);
}

// x and y of a CSV row, by the column indices found in its header.
Status csv_point(const std::string& path, OGRFeature& feature, int x_field, int y_field,
                 const site& point, map_point* at) {
  const char* fields[] = {feature.GetFieldAsString(x_field), feature.GetFieldAsString(y_field)};
  double* values[] = {&at->x, &at->y};
  for (int axis = 0; axis < 2; ++axis) {
    if (!parse_coordinate(fields[axis], values[axis])) {
      return Status::error(path + " point " + std::to_string(point.number) + ": " +
                           (axis == 0 ? "x " : "y ") + quote(fields[axis]) + " is not a number");
    }
  }
  return Status::ok();
}

Status layer_point(const std::string& path, OGRFeature& feature, const site& point, map_point* at) {
  const OGRGeometry* geometry = feature.GetGeometryRef();
  std::string label = path + " point " + std::to_string(point.number);
  if (point.has_fid) label += " (FID " + std::to_string(point.fid) + ")";
  if (geometry == nullptr || geometry->IsEmpty()) return Status::error(label + " has no geometry");
  // wkbFlatten drops the Z and M variants, so a point with a height passes and its height is
  // ignored; a multipoint is refused even when it holds a single point.
  if (wkbFlatten(geometry->getGeometryType()) != wkbPoint) {
    return Status::error(label + " is a " + geometry->getGeometryName() + ", not a point");
  }
  const OGRPoint* located = geometry->toPoint();
  *at = {located->getX(), located->getY()};
  return Status::ok();
}

}  // namespace

Status read_sites(const std::string& path, const OGRSpatialReference* raster_srs,
                  std::vector<site>* sites) {
  // Clears GDAL's error state, so that the check after the reading loop does not report a failure
  // left by an earlier call.
  CPLErrorReset();
  const bool csv = is_csv(path);
  // With this list no other driver can claim a .csv path; for other paths the null list lets GDAL
  // try its vector drivers.
  const char* const csv_only[] = {"CSV", nullptr};
  GDALDatasetUniquePtr dataset(
      GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                        csv ? csv_only : nullptr));
  if (!dataset) {
    return Status::io_error("cannot open " + path + " as a point layer: " +
                                gdal_reason("not in a vector format GDAL reads"),
                            0);
  }
  OGRLayer* layer = dataset->GetLayerCount() > 0 ? dataset->GetLayer(0) : nullptr;
  if (layer == nullptr) return Status::error(path + " holds no layer");

  int x_field = -1, y_field = -1;
  if (csv) {
    OGRFeatureDefn* fields = layer->GetLayerDefn();
    x_field = fields->GetFieldIndex("x");  // the lookup ignores case
    y_field = fields->GetFieldIndex("y");
    if (x_field < 0 || y_field < 0) {
      std::string names;
      for (int i = 0; i < fields->GetFieldCount(); ++i) {
        names += i == 0 ? "" : ", ";
        names += fields->GetFieldDefn(i)->GetNameRef();
      }
      return Status::error(path +
                           ": a CSV of start sites needs the columns x and y; its columns are " +
                           (names.empty() ? std::string("none") : names));
    }
  }
  // Stays unset for a CSV, whose x and y are taken to be in the raster's own system already.
  crs_transform transform;
  if (!csv) {
    Status made =
        make_crs_transform(path, layer->GetSpatialRef(), raster_srs, "its points", &transform);
    if (!made.is_ok()) return made;
  }

  const bool has_fid = layer->GetFIDColumn() != nullptr && layer->GetFIDColumn()[0] != '\0';
  layer->ResetReading();
  int64_t number = 0;
  for (OGRFeatureUniquePtr feature(layer->GetNextFeature()); feature;
       feature.reset(layer->GetNextFeature())) {
    site point;
    point.number = ++number;
    point.has_fid = has_fid;
    point.fid = feature->GetFID();
    Status read = csv ? csv_point(path, *feature, x_field, y_field, point, &point.in_file)
                      : layer_point(path, *feature, point, &point.in_file);
    if (!read.is_ok()) return read;
    point.at = point.in_file;
    if (transform && !transform->Transform(1, &point.at.x, &point.at.y)) {
      // A failed Transform may have overwritten the coordinates, so the file's own are put back
      // before site_name words the error.
      point.at = point.in_file;
      return Status::error(path + " " + site_name(point) + " cannot be brought into " +
                           srs_name(raster_srs) + ": " +
                           gdal_reason("outside the area the transformation covers"));
    }
    sites->push_back(point);
  }
  // GetNextFeature returns null at the end of the layer and on a read error alike. The error state
  // tells them apart; without this check a layer cut off midway would pass as a shorter one.
  if (CPLGetLastErrorType() >= CE_Failure) {
    return Status::io_error("read " + path + ": " + gdal_reason(""), 0);
  }
  return Status::ok();
}

// Placing starts after the whole layer has been read, so an unreadable point is reported ahead of
// an earlier one that lies outside the raster. On a refusal in placing, *placed keeps the cells
// appended before it.
Status place_sites(const std::string& points, const raster_file& raster,
                   std::vector<placed_site>* placed) {
  std::vector<site> sites;
  Status read = read_sites(points, raster.srs, &sites);
  if (!read.is_ok()) return read;
  for (const site& point : sites) {
    placed_site cell{point};
    Status placed_one =
        place_site(raster.grid, point, points, raster.path, &cell.row, &cell.column);
    if (!placed_one.is_ok()) return placed_one;
    placed->push_back(cell);
  }
  return Status::ok();
}
