// Rasters and point layers made with GDAL's own API, for the tests: no
// binary fixture needs to be kept in the tree.
#ifndef RANDOM_MOVE_GEOREF_GDAL_GDAL_FIXTURES_H_
#define RANDOM_MOVE_GEOREF_GDAL_GDAL_FIXTURES_H_

#include <dirent.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A fresh folder under /tmp for one test, removed with it.
class scratch_folder {
 public:
  scratch_folder() {
    // A writable array, since mkdtemp puts the name it chose over the six X's.
    char pattern[] = "/tmp/rm_gis_XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~scratch_folder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  // A copy's destructor would remove the folder while the other object still uses it.
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;

  const std::string& path() const { return path_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The names in a folder, hidden ones included, sorted.
inline std::vector<std::string> folder_listing(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.c_str());
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  // readdir gives names in no set order; sorted, they can be compared with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// What make_raster writes. `values` must hold bands x rows x columns numbers, as make_raster takes
// each band's share by position. The NoData value, scale and offset go to every band alike.
struct raster_spec {
  std::string driver = "GTiff";
  int rows = 0;
  int columns = 0;
  int bands = 1;
  GDALDataType type = GDT_Float32;
  // GDAL's order: left edge, cell width, row skew, top edge, column skew, and a cell height that
  // is negative because rows go down. Cell (0, 0) thus has its centre at (500015, 4649985).
  std::array<double, 6> transform = {500000, 30, 0, 4650000, 0, -30};
  int epsg = 32633;  // 0: no coordinate system
  std::string srs;   // a definition GDAL reads (a PROJ string), instead of `epsg`
  std::optional<double> no_data;
  std::optional<double> scale, offset;  // the band's, for stored values
  std::vector<double> values;           // row by row, as stored, band after band
};

// The traditional order keeps x as longitude or easting. Without it GDAL follows the authority's
// axes, which for EPSG:4326 put latitude first.
inline OGRSpatialReference epsg_srs(int epsg) {
  OGRSpatialReference srs;
  srs.importFromEPSG(epsg);
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

// Builds the raster in memory and then copies it to the driver asked for, so formats that can only
// be written by CreateCopy work too. The file is complete once the function returns, when the copy
// is closed.
inline void make_raster(const std::string& path, const raster_spec& spec) {
  GDALAllRegister();
  GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDatasetUniquePtr source(
      mem->Create("", spec.columns, spec.rows, spec.bands, spec.type, nullptr));
  source->SetGeoTransform(const_cast<double*>(spec.transform.data()));
  if (!spec.srs.empty()) {
    OGRSpatialReference srs;
    srs.SetFromUserInput(spec.srs.c_str());
    source->SetSpatialRef(&srs);
  } else if (spec.epsg != 0) {
    const OGRSpatialReference srs = epsg_srs(spec.epsg);
    source->SetSpatialRef(&srs);
  }
  // A copy to write from: RasterIO takes a pointer to non-const data even when it only reads the
  // buffer.
  std::vector<double> values = spec.values;
  for (int b = 1; b <= spec.bands; ++b) {
    GDALRasterBand* band = source->GetRasterBand(b);
    if (spec.no_data) band->SetNoDataValue(*spec.no_data);
    if (spec.scale) band->SetScale(*spec.scale);
    if (spec.offset) band->SetOffset(*spec.offset);
    // Band 2 of a 3 x 4 raster starts at value 12. The cast comes first so that the whole product
    // is computed as size_t.
    double* band_values = values.data() + std::size_t(b - 1) * spec.rows * spec.columns;
    // GDT_Float64 describes the buffer; GDAL converts to spec.type on the way in. RasterIO does
    // not apply scale or offset, so the numbers are stored as given.
    if (band->RasterIO(GF_Write, 0, 0, spec.columns, spec.rows, band_values, spec.columns,
                       spec.rows, GDT_Float64, 0, 0, nullptr) != CE_None) {
      throw std::runtime_error("cannot fill " + path);
    }
  }
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(spec.driver.c_str());
  // FALSE asks for no strict copy: the driver may adapt what its format cannot hold exactly.
  GDALDatasetUniquePtr copy(
      driver->CreateCopy(path.c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
  if (!copy) throw std::runtime_error("cannot create " + path + ": " + CPLGetLastErrorMsg());
}

struct point_feature {
  double x = 0;
  double y = 0;
};

// Longitude and latitude of the centres of (row, column) cells of a grid
// in UTM zone 33N with the geotransform `transform`.
inline std::vector<point_feature> lon_lat_of_cells(const std::array<double, 6>& transform,
                                                   const std::vector<std::pair<int, int>>& cells) {
  OGRSpatialReference utm = epsg_srs(32633);
  OGRSpatialReference wgs84 = epsg_srs(4326);
  std::unique_ptr<OGRCoordinateTransformation> to_degrees(
      OGRCreateCoordinateTransformation(&utm, &wgs84));
  std::vector<point_feature> points;
  for (const auto& [row, column] : cells) {
    // The half steps to the cell's centre: column 0 of the default transform gives 500015. The
    // skew terms are left out, so the grid must be north-up.
    double x = transform[0] + (column + 0.5) * transform[1];
    double y = transform[3] + (row + 0.5) * transform[5];
    // Works in place: x and y go in as metres and come out as longitude and latitude, in that
    // order because of epsg_srs.
    to_degrees->Transform(1, &x, &y);
    points.push_back({x, y});
  }
  return points;
}

// A point layer; `epsg` 0 gives a layer without a coordinate system.
inline void make_points(const std::string& path, const std::string& driver_name, int epsg,
                        const std::vector<point_feature>& points) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name.c_str());
  // No size, no bands and an unknown type are how GDAL is asked for a vector dataset.
  GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!dataset) throw std::runtime_error("cannot create " + path);
  // Stays empty for `epsg` 0, which hands CreateLayer a null system; it outlives that call because
  // the layer is given its address.
  std::optional<OGRSpatialReference> srs;
  if (epsg != 0) srs = epsg_srs(epsg);
  OGRLayer* layer = dataset->CreateLayer("sites", srs ? &*srs : nullptr, wkbPoint, nullptr);
  OGRFieldDefn name("name", OFTString);
  layer->CreateField(&name);
  for (std::size_t i = 0; i < points.size(); ++i) {
    OGRFeature feature(layer->GetLayerDefn());
    feature.SetField("name", ("site" + std::to_string(i + 1)).c_str());
    // The feature takes ownership of the point, so nothing here deletes it.
    feature.SetGeometryDirectly(new OGRPoint(points[i].x, points[i].y));
    if (layer->CreateFeature(&feature) != OGRERR_NONE) throw std::runtime_error("feature");
  }
}

// A layer of one line, where start sites must be points.
inline void make_line_layer(const std::string& path) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GeoJSON");
  GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  OGRLayer* layer = dataset->CreateLayer("lines", nullptr, wkbLineString, nullptr);
  OGRFeature feature(layer->GetLayerDefn());
  auto* line = new OGRLineString;
  // On the default raster_spec's grid the line runs from cell (0, 0) to cell (1, 1), so its
  // position gives no ground for refusing it, only its type.
  line->addPoint(500010, 4649990);
  line->addPoint(500040, 4649960);
  // Ownership passes to the feature here; `line` must not be deleted.
  feature.SetGeometryDirectly(line);
  if (layer->CreateFeature(&feature) != OGRERR_NONE) throw std::runtime_error("feature");
}

#endif  // RANDOM_MOVE_GEOREF_GDAL_GDAL_FIXTURES_H_
