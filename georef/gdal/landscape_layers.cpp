// A layer raster is read whole (its band and its mask), then each landscape
// cell looks up the layer's cell under its centre, a row of centres
// transformed at a time. Polygons are burned by GDAL's rasterizer onto a
// grid in memory with the landscape's geotransform.
#include "georef/gdal/landscape_layers.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include "base/quote.h"
#include "georef/gdal/crs_transform.h"
#include "georef/gdal/gdal_session.h"
#include "georef/layer_placement.h"
#include "grid/layer_reader.h"

namespace {

// A layer's band as read: values and, when some are NoData, a byte each.
struct whole_band {
  // Stays open with the values, since sample() takes the layer's grid and coordinate system from
  // it.
  raster_file raster;
  // Row by row, cell (row, column) at row * columns + column, with scale and offset already
  // applied.
  std::vector<double> values;
  std::vector<unsigned char> valid;  // empty: every value is valid
};

// Reads all of band 1 at once, so that sample() can look up cells in whatever order the
// landscape's centres ask for.
Status read_band(const std::string& path, whole_band* band) {
  Status status = open_raster(path, &band->raster);
  if (!status.is_ok()) {
    // A GeoPackage or a shapefile of polygons is no raster: say what it takes.
    GDALDatasetUniquePtr vector(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    // Drops whatever the vector probe left behind. The reason open_raster gave is already in
    // `status`, which is returned when the file is no vector layer either.
    CPLErrorReset();
    if (vector && vector->GetLayerCount() > 0) {
      return Status::error(path +
                           " is a vector layer, not a raster: its polygons need -patch_field, "
                           "the integer field that holds each polygon's patch id");
    }
    return status;
  }
  GDALDataset& dataset = *band->raster.dataset;
  if (dataset.GetRasterCount() < 1) return Status::error(path + ": the raster has no band");
  GDALRasterBand* first = dataset.GetRasterBand(1);
  const int columns = dataset.GetRasterXSize(), rows = dataset.GetRasterYSize();
  // Widened before multiplying: 50000 rows by 50000 columns are 2500000000 cells, more than a
  // 32-bit int holds.
  band->values.resize(std::size_t(rows) * std::size_t(columns));
  CPLErrorReset();
  CPLErr read = first->RasterIO(GF_Read, 0, 0, columns, rows, band->values.data(), columns, rows,
                                GDT_Float64, 0, 0, nullptr);
  // A band without gaps leaves `valid` empty and saves a byte per cell; sample() therefore tests
  // empty() before it indexes. Otherwise a mask byte of 0 marks a cell without data.
  if (read == CE_None && first->GetMaskFlags() != GMF_ALL_VALID) {
    band->valid.resize(band->values.size());
    read = first->GetMaskBand()->RasterIO(GF_Read, 0, 0, columns, rows, band->valid.data(), columns,
                                          rows, GDT_Byte, 0, 0, nullptr);
  }
  if (read != CE_None) return Status::io_error("read " + path + ": " + gdal_reason("failed"), 0);
  int has_scale = FALSE, has_offset = FALSE;
  const double scale = first->GetScale(&has_scale);
  const double offset = first->GetOffset(&has_offset);
  // With scale 0.01 and no offset a stored 25 becomes 0.25; whichever of the two is absent counts
  // as 1 or 0. The mask was read beforehand from the band itself, so rescaling cannot change which
  // cells are NoData.
  if ((has_scale && scale != 1) || (has_offset && offset != 0)) {
    for (double& value : band->values) {
      value = value * (has_scale ? scale : 1) + (has_offset ? offset : 0);
    }
  }
  return Status::ok();
}

// The layer's cell under every landscape cell's centre: calls
// `take(landscape row, landscape column, layer row, layer column)` for
// each that falls on a valid value, counts the rest in *origin, and stops
// at the first refusal.
Status sample(const std::string& path, const whole_band& band, const raster_file& landscape,
              layer_origin* origin,
              const std::function<Status(int64_t, int64_t, int64_t, int64_t)>& take) {
  const georef& layer = band.raster.grid;
  crs_transform into_landscape;
  // Success with an empty `into_landscape` means that centres are used with the coordinates they
  // have.
  Status status =
      make_crs_transform(path, band.raster.srs, landscape.srs, "its cells", &into_landscape);
  if (!status.is_ok()) return status;
  crs_transform into_layer;
  // The transformation made above leads from the layer to the landscape, but the lookup starts
  // from landscape centres, so it is the inverse that gets applied.
  if (into_landscape) into_layer.reset(into_landscape->GetInverse());
  if (into_landscape && !into_layer) {
    return Status::error(path + ": no transformation from " + srs_name(landscape.srs) + " to " +
                         srs_name(band.raster.srs) + ": " + gdal_reason("PROJ knows none"));
  }
  // The grids are compared only when no transformation is needed: equal numbers in two coordinate
  // systems are not equal places.
  const bool same = !into_layer && same_grid(layer, landscape.grid);
  origin->how = same ? "on the landscape's grid"
                     : "by nearest cell from its " + std::to_string(layer.rows) + " by " +
                           std::to_string(layer.columns) + " grid";
  const int64_t columns = landscape.grid.columns;
  const auto count = static_cast<std::size_t>(columns);
  // Buffers for one row of centres. Transform overwrites the coordinates in place, so the loop
  // fills them afresh for each row.
  std::vector<double> xs(count), ys(count);
  std::vector<int> placed(count);
  for (int64_t row = 0; row < landscape.grid.rows; ++row) {
    for (int64_t column = 0; column < columns; ++column) {
      const map_point centre = cell_centre(landscape.grid, row, column);
      xs[std::size_t(column)] = centre.x;
      ys[std::size_t(column)] = centre.y;
      // Remains TRUE when there is no transformation; otherwise Transform replaces it with a
      // success flag for each point.
      placed[std::size_t(column)] = TRUE;
    }
    if (into_layer) {
      CPLPushErrorHandler(CPLQuietErrorHandler);  // a point PROJ cannot place lies outside
      into_layer->Transform(int(columns), xs.data(), ys.data(), nullptr, placed.data());
      CPLPopErrorHandler();
      // The quiet handler prints nothing but GDAL still records the error. Without this, a later
      // gdal_reason() could blame a failure on a point that merely lay outside.
      CPLErrorReset();
    }
    for (int64_t column = 0; column < columns; ++column) {
      int64_t at_row = 0, at_column = 0;
      // The flag is tested first, because the coordinates of a point that could not be transformed
      // must not reach the lookup.
      if (!placed[std::size_t(column)] ||
          !layer_cell_under(layer, same, row, column,
                            {xs[std::size_t(column)], ys[std::size_t(column)]}, &at_row,
                            &at_column)) {
        ++origin->outside;
        continue;
      }
      // Indexes `values` and `valid` alike: row 2, column 3 of a layer 95 columns wide is at 2 *
      // 95 + 3 = 193.
      const std::size_t at = std::size_t(at_row * layer.columns + at_column);
      // Skipped before `take` sees the value, so a NoData marker such as -9999 is never refused as
      // a bad id or chance; the cell keeps the 0 the caller filled in.
      if (!band.valid.empty() && band.valid[at] == 0) {
        ++origin->no_data;
        continue;
      }
      status = take(row, column, at_row, at_column);
      if (!status.is_ok()) return status;
    }
  }
  return Status::ok();
}

// NaN does get here, since both the patch id test and the chance test refuse it, and it is given
// one fixed spelling.
std::string value_text(double value) { return std::isnan(value) ? "nan" : number_text(value); }

// Row and column count from 0 and are the layer's, not the landscape's, so that the message leads
// to the bad cell in the user's file.
std::string cell_name(const std::string& path, const georef& layer, int64_t row, int64_t column) {
  return path + " band 1 row " + std::to_string(row) + " column " + std::to_string(column) +
         " (map " + map_text(layer, row, column) + "): ";
}

// 3.0 passes, 3.5 and -1 do not, and NaN fails the first comparison. The upper bound also keeps
// the later conversion to int32_t in range.
bool is_patch_id(double value) {
  return value >= 0 && value <= double(kLargestPatchId) && value == std::floor(value);
}

// `number` counts features from 1 in reading order, which identifies one even when the layer has
// no FID column to quote.
std::string feature_name(const std::string& path, int64_t number, const OGRFeature& feature,
                         bool has_fid) {
  std::string name = path + " feature " + std::to_string(number);
  if (has_fid) name += " (FID " + std::to_string(feature.GetFID()) + ")";
  return name;
}

// Flattening drops the Z and M variants, so a polygon with heights counts as a polygon. Curved
// ones are taken too.
bool is_polygon(OGRwkbGeometryType type) {
  const OGRwkbGeometryType flat = wkbFlatten(type);
  return flat == wkbPolygon || flat == wkbMultiPolygon || flat == wkbCurvePolygon ||
         flat == wkbMultiSurface;
}

// A layer without fields gives "none", so that the error sentence still reads whole.
std::string field_list(OGRFeatureDefn* fields) {
  std::string names;
  for (int i = 0; i < fields->GetFieldCount(); ++i) {
    names += i == 0 ? "" : ", ";
    names += fields->GetFieldDefn(i)->GetNameRef();
  }
  return names.empty() ? "none" : names;
}

}  // namespace

namespace {

// The layer raster at `path` placed on the landscape's grid into `framed`
// (the frame 0): `fault(value)` is empty for a value the layer takes, else
// what is wrong with it.
template <class T, class Fault>
Status layer_from_raster(const std::string& path, const raster_file& landscape,
                         std::vector<T>* framed, layer_origin* origin, const Fault& fault) {
  whole_band band;
  Status status = read_band(path, &band);
  if (!status.is_ok()) return status;
  // One frame cell on each side: 10 columns give a width of 12, and landscape cell (0, 0) goes to
  // (0 + 1) * 12 + 0 + 1 = 13.
  const int64_t width = landscape.grid.columns + 2;
  // The zeros are results too: the callback never runs for the frame, for NoData or for centres
  // outside the layer.
  framed->assign(std::size_t((landscape.grid.rows + 2) * width), 0);
  return sample(
      path, band, landscape, origin,
      [&](int64_t row, int64_t column, int64_t at_row, int64_t at_column) -> Status {
        const double value =
            band.values[std::size_t(at_row * band.raster.grid.columns + at_column)];
        // Tested as a double, before the conversion to T, which would cut 3.5 to 3 without a word.
        const std::string wrong = fault(value);
        if (!wrong.empty()) {
          return Status::error(cell_name(path, band.raster.grid, at_row, at_column) + wrong);
        }
        (*framed)[std::size_t((row + 1) * width + column + 1)] = T(value);
        return Status::ok();
      });
}

}  // namespace

// Ids may come from a floating-point band: 12.0 becomes patch 12, while 12.5 ends the read with an
// error at that cell.
Status patches_from_raster(const std::string& path, const raster_file& landscape,
                           std::vector<int32_t>* framed, layer_origin* origin) {
  return layer_from_raster(path, landscape, framed, origin, [](double value) {
    return is_patch_id(value) ? std::string() : patch_id_fault(value_text(value));
  });
}

// Both ends are allowed. The test asks for what is valid rather than what is not, so NaN, for
// which every comparison is false, is refused.
Status mortality_from_raster(const std::string& path, const raster_file& landscape,
                             std::vector<double>* framed, layer_origin* origin) {
  return layer_from_raster(path, landscape, framed, origin, [](double value) {
    return value >= 0 && value <= 1 ? std::string() : chance_fault(value_text(value));
  });
}

// Checks and transforms every polygon before burning the first, so a single bad feature refuses
// the whole layer. `framed` is not touched until the burn has succeeded.
Status patches_from_polygons(const std::string& path, const std::string& field,
                             const raster_file& landscape, std::vector<int32_t>* framed,
                             layer_origin* origin) {
  CPLErrorReset();
  GDALDatasetUniquePtr dataset(GDALDataset::Open(
      path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr));
  if (!dataset) {
    return Status::io_error("cannot open " + path + " as a polygon layer: " +
                                gdal_reason("not in a vector format GDAL reads"),
                            0);
  }
  // Only the first layer is used, however many the dataset holds.
  OGRLayer* layer = dataset->GetLayerCount() > 0 ? dataset->GetLayer(0) : nullptr;
  if (layer == nullptr) return Status::error(path + " holds no layer");
  OGRFeatureDefn* fields = layer->GetLayerDefn();
  const int index = fields->GetFieldIndex(field.c_str());
  if (index < 0) {
    return Status::error(path + " has no field " + quote(field) + "; its fields are " +
                         field_list(fields));
  }
  const OGRFieldType type = fields->GetFieldDefn(index)->GetType();
  // A field of reals is refused even if its values happen to be whole, because reading it as an
  // integer would drop the fraction.
  if (type != OFTInteger && type != OFTInteger64) {
    return Status::error(path + " field " + quote(field) + " is of type " +
                         OGRFieldDefn::GetFieldTypeName(type) +
                         ": patch ids come from a field of whole numbers (Integer or "
                         "Integer64)");
  }
  crs_transform transform;
  // Here the layer's own shapes move into the landscape's system, the opposite direction to
  // sample(), since the burn happens on the landscape's grid.
  Status status =
      make_crs_transform(path, layer->GetSpatialRef(), landscape.srs, "its polygons", &transform);
  if (!status.is_ok()) return status;

  const bool has_fid = layer->GetFIDColumn() != nullptr && layer->GetFIDColumn()[0] != '\0';
  // Runs parallel to `ids`: polygon i is burned with id i. The ids are doubles because the
  // rasterizer takes its burn values so; every int32_t fits exactly.
  std::vector<std::unique_ptr<OGRGeometry>> polygons;
  std::vector<double> ids;
  int64_t number = 0;
  layer->ResetReading();
  for (OGRFeatureUniquePtr feature(layer->GetNextFeature()); feature;
       feature.reset(layer->GetNextFeature())) {
    ++number;
    const OGRGeometry* geometry = feature->GetGeometryRef();
    if (geometry == nullptr || geometry->IsEmpty()) {
      return Status::error(feature_name(path, number, *feature, has_fid) + " has no geometry");
    }
    if (!is_polygon(geometry->getGeometryType())) {
      return Status::error(feature_name(path, number, *feature, has_fid) + " is a " +
                           geometry->getGeometryName() + ", not a polygon");
    }
    // An unset or null field would read as 0, and the polygon would silently become "no patch".
    if (!feature->IsFieldSetAndNotNull(index)) {
      return Status::error(feature_name(path, number, *feature, has_fid) + " field " +
                           quote(field) + " is empty: every polygon needs a patch id");
    }
    const int64_t id = feature->GetFieldAsInteger64(index);
    // Compared in 64 bits, so 2147483648 is refused instead of wrapping to a negative id.
    if (id < 0 || id > kLargestPatchId) {
      return Status::error(feature_name(path, number, *feature, has_fid) + " field " +
                           quote(field) + ": " + patch_id_fault(std::to_string(id)));
    }
    // The geometry belongs to the feature, which is destroyed when the next one is read. The copy
    // outlives it and can be transformed in place.
    std::unique_ptr<OGRGeometry> polygon(geometry->clone());
    if (transform && polygon->transform(transform.get()) != OGRERR_NONE) {
      return Status::error(feature_name(path, number, *feature, has_fid) +
                           " cannot be brought into " + srs_name(landscape.srs) + ": " +
                           gdal_reason("outside the area the transformation covers"));
    }
    polygons.push_back(std::move(polygon));
    ids.push_back(double(id));
  }
  // GetNextFeature returns null at the end and on a failure alike; only the error state tells a
  // complete read from one cut short.
  if (CPLGetLastErrorType() >= CE_Failure) {
    return Status::io_error("read " + path + ": " + gdal_reason(""), 0);
  }

  const int rows = int(landscape.grid.rows), columns = int(landscape.grid.columns);
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  // A fresh MEM band holds zeros, so cells that no polygon covers come out as "no patch".
  GDALDatasetUniquePtr burned(memory->Create("", columns, rows, 1, GDT_Int32, nullptr));
  if (!burned) return Status::error(path + ": " + gdal_reason("no memory for the burned grid"));
  std::array<double, 6> transform_of = landscape.grid.transform;
  burned->SetGeoTransform(transform_of.data());
  // Borrowed pointers: `polygons` must stay alive and unchanged until the burn is done.
  std::vector<OGRGeometryH> handles;
  for (const auto& polygon : polygons) handles.push_back(OGRGeometry::ToHandle(polygon.get()));
  const int band_list[] = {1};
  CPLErrorReset();
  // A layer without features skips the burn and leaves all cells 0. The null options keep GDAL's
  // default rule, by which a cell is burned if its centre lies inside, and the order of the
  // handles lets later polygons overwrite earlier ones.
  if (!handles.empty() &&
      GDALRasterizeGeometries(GDALDataset::ToHandle(burned.get()), 1, band_list,
                              int(handles.size()), handles.data(), nullptr, nullptr, ids.data(),
                              nullptr, nullptr, nullptr) != CE_None) {
    return Status::error(path + ": burning its polygons failed: " + gdal_reason("no reason"));
  }
  const int64_t width = columns + 2;
  framed->assign(std::size_t((rows + 2) * width), 0);
  // Reads straight into the framed array. With 10 columns the width is 12: the first row starts at
  // index 13, and a line spacing of 12 * 4 = 48 bytes puts the next at 25, stepping over the frame
  // cells between them.
  if (burned->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, columns, rows, framed->data() + width + 1,
                                         columns, rows, GDT_Int32, 0,
                                         GSpacing(width) * GSpacing(sizeof(int32_t))) != CE_None) {
    return Status::error(path + ": " + gdal_reason("reading the burned grid failed"));
  }
  // The `outside` and `no_data` counts are left as they were: they describe a lookup in a raster,
  // which polygons do not have.
  origin->how = std::to_string(polygons.size()) +
                (polygons.size() == 1 ? " polygon" : " polygons") + ", field " + field +
                ", burned where a cell's centre lies inside";
  return Status::ok();
}
