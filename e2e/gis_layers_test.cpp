// random_move_gis with patches and mortality: layers on the map imported
// onto the landscape's grid, a walk of random_move_density over them, and
// its links and deaths back onto the map, read back with GDAL.
#include <gdal_priv.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <sys/stat.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/parse_float.h"
#include "e2e/run_program.h"
#include "georef/gdal/gdal_fixtures.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// The R package terra's example data, a Debian package of the build.
const std::string kTerra = "/usr/lib/R/site-library/terra/ex/";

// A framed grid read from a matrix-format file, row by row.
std::vector<std::vector<std::string>> fields_of(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> row;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ' ');) row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

std::vector<int64_t> ids_of(const std::string& text) {
  std::vector<int64_t> ids;
  for (const auto& row : fields_of(text)) {
    for (const std::string& field : row) ids.push_back(std::stoll(field));
  }
  return ids;
}

class GisLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    GDALAllRegister();
  }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  std::string at(const std::string& name) const { return dir_ + "/" + name; }

  program_result gis(std::vector<std::string> args) const {
    program_run run;
    run.binary = RANDOM_MOVE_GIS_BINARY;
    run.argv0 = "random_move_gis";
    run.working_directory = dir_;
    run.args = std::move(args);
    return run_program(run);
  }

  program_result density(std::vector<std::string> args) const {
    program_run run;
    run.binary = RANDOM_MOVE_DENSITY_BINARY;
    run.working_directory = dir_;
    run.args = std::move(args);
    return run_program(run);
  }

  std::vector<std::string> listing() const { return folder_listing(dir_); }

  // A 4 x 6 landscape of 30 m cells in UTM 33N, fitness 1 everywhere.
  void make_landscape() {
    raster_spec land;
    land.rows = 4;
    land.columns = 6;
    land.values.assign(24, 1);
    make_raster(at("land.tif"), land);
  }

  std::string dir_;
};

// Ids on the landscape's own grid are copied; on a finer grid each cell
// takes the id under its centre; NoData and cells beyond the layer are 0.
TEST_F(GisLayers, PatchRastersOnTheGridAndByNearestCell) {
  make_landscape();
  const std::vector<double> ids = {0,  1, 1, 0, 7,          7,  //
                                   0,  1, 1, 0, 7,          7,  //
                                   -1, 0, 0, 0, 2147483647, 0,  //
                                   3,  3, 0, 0, 0,          0};
  raster_spec same;
  same.rows = 4;
  same.columns = 6;
  same.type = GDT_Int32;
  same.no_data = -1;
  same.values = ids;
  make_raster(at("same.tif"), same);
  // Cells of 10 m, three a landscape cell each way, shifted 10 m right: the
  // landscape's last column has its centre beyond the layer.
  raster_spec fine = same;
  fine.rows = 12;
  fine.columns = 15;
  fine.transform = {500010, 10, 0, 4650000, 0, -10};
  fine.values.assign(180, 0);
  for (int row = 0; row < 12; ++row) {
    for (int column = 0; column < 15; ++column) {
      // The landscape cell whose centre lies in this fine cell, when one does.
      const int coarse = (column + 1) / 3;
      fine.values[std::size_t(row * 15 + column)] = ids[std::size_t(row / 3 * 6 + coarse)];
    }
  }
  make_raster(at("fine.tif"), fine);

  std::string expected = "0 0 0 0 0 0 0 0\n";
  for (int row = 0; row < 4; ++row) {
    expected += "0";
    for (int column = 0; column < 6; ++column) {
      const double id = ids[std::size_t(row * 6 + column)];
      expected += ' ';
      expected += std::to_string(id < 0 ? 0 : int64_t(id));
    }
    expected += " 0\n";
  }
  expected += "0 0 0 0 0 0 0 0\n";
  const program_result on_grid =
      gis({"import", "-raster", "land.tif", "-patches", "same.tif", "-patches_out", "p.txt"});
  ASSERT_EQ(on_grid.exit_status, 0) << on_grid.err;
  EXPECT_EQ(read_text_file(at("p.txt")), expected);
  EXPECT_THAT(on_grid.out,
              HasSubstr("p.txt: 6 lines of 8 values, zero frame included: 4 patches (ids 1 to "
                        "2147483647) on 11 cells, from same.tif (on the landscape's grid; 1 cell "
                        "on its NoData, 0 there)\n"));
  EXPECT_EQ(on_grid.err, "");

  const program_result nearest =
      gis({"import", "-raster", "land.tif", "-patches", "fine.tif", "-patches_out", "q.txt"});
  ASSERT_EQ(nearest.exit_status, 0) << nearest.err;
  std::vector<int64_t> want = ids_of(expected);
  for (int row = 1; row <= 4; ++row) want[std::size_t(row * 8 + 6)] = 0;  // beyond the layer
  EXPECT_EQ(ids_of(read_text_file(at("q.txt"))), want);
  EXPECT_THAT(nearest.out, HasSubstr("from fine.tif (by nearest cell from its 12 by 15 grid"));
  EXPECT_EQ(nearest.err,
            "warning: 4 of 24 cells of land.tif have their centre outside fine.tif: no patch "
            "there\n");
}

// The layer in longitude and latitude, the landscape in UTM: each cell's
// centre is brought into degrees and takes the id of the cell there.
TEST_F(GisLayers, PatchRasterInAnotherCoordinateSystem) {
  make_landscape();
  OGRSpatialReference utm = epsg_srs(32633);
  OGRSpatialReference wgs84 = epsg_srs(4326);
  std::unique_ptr<OGRCoordinateTransformation> to_degrees(
      OGRCreateCoordinateTransformation(&utm, &wgs84));
  raster_spec degrees;
  degrees.rows = 20;
  degrees.columns = 20;
  degrees.epsg = 4326;
  degrees.type = GDT_Int32;
  // 20 x 20 cells of 0.0001 degree around the landscape.
  double west = 500000, north = 4650000;
  to_degrees->Transform(1, &west, &north);
  degrees.transform = {west - 0.0003, 0.0001, 0, north + 0.0003, 0, -0.0001};
  for (int k = 0; k < 400; ++k) degrees.values.push_back(k + 1);
  make_raster(at("degrees.tif"), degrees);
  const program_result imported =
      gis({"import", "-raster", "land.tif", "-patches", "degrees.tif", "-patches_out", "p.txt"});
  ASSERT_EQ(imported.exit_status, 0) << imported.err;
  const std::vector<int64_t> got = ids_of(read_text_file(at("p.txt")));
  int outside = 0;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 6; ++column) {
      double x = 500000 + 30 * (column + 0.5), y = 4650000 - 30 * (row + 0.5);
      ASSERT_TRUE(to_degrees->Transform(1, &x, &y));
      const auto cell_row = int64_t(std::floor((y - degrees.transform[3]) / -0.0001));
      const auto cell_column = int64_t(std::floor((x - degrees.transform[0]) / 0.0001));
      const bool inside = cell_row >= 0 && cell_row < 20 && cell_column >= 0 && cell_column < 20;
      EXPECT_EQ(got[std::size_t((row + 1) * 8 + column + 1)],
                inside ? cell_row * 20 + cell_column + 1 : 0)
          << row << " " << column;
      outside += inside ? 0 : 1;
    }
  }
  // The layer covers all but the landscape's east column.
  EXPECT_EQ(outside, 4);
  EXPECT_EQ(imported.err,
            "warning: 4 of 24 cells of land.tif have their centre outside "
            "degrees.tif: no patch there\n");
}

// Copies terra's lux.shp into a GeoPackage whose field id holds ID_2 as an
// integer (the shapefile stores it as a real).
void integer_lux(const std::string& path) {
  GDALDatasetUniquePtr source(GDALDataset::Open((kTerra + "lux.shp").c_str(), GDAL_OF_VECTOR));
  ASSERT_TRUE(source);
  OGRLayer* from = source->GetLayer(0);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
  GDALDatasetUniquePtr copy(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  OGRLayer* to = copy->CreateLayer("lux", from->GetSpatialRef(), wkbPolygon, nullptr);
  OGRFieldDefn id("id", OFTInteger);
  to->CreateField(&id);
  for (OGRFeatureUniquePtr feature(from->GetNextFeature()); feature;
       feature.reset(from->GetNextFeature())) {
    OGRFeature out(to->GetLayerDefn());
    out.SetField("id", int(feature->GetFieldAsDouble("ID_2")));
    out.SetGeometry(feature->GetGeometryRef());
    ASSERT_EQ(to->CreateFeature(&out), OGRERR_NONE);
  }
}

// Luxembourg's cantons burned onto terra's elevation grid: every cell holds
// the id of the polygon its centre lies in, or 0 when it lies in none.
TEST_F(GisLayers, PolygonsAreBurnedWhereACellsCentreLiesInside) {
  if (::access((kTerra + "lux.shp").c_str(), R_OK) != 0) GTEST_SKIP() << "no terra " << kTerra;
  integer_lux(at("lux.gpkg"));
  const program_result imported = gis({"import", "-raster", kTerra + "elev.tif", "-patches",
                                       "lux.gpkg", "-patch_field", "id", "-patches_out", "p.txt"});
  ASSERT_EQ(imported.exit_status, 0) << imported.err;
  EXPECT_THAT(imported.out, HasSubstr("p.txt: 92 lines of 97 values, zero frame included: 12 "
                                      "patches (ids 1 to 12) on "));
  EXPECT_THAT(imported.out,
              HasSubstr("from lux.gpkg (12 polygons, field id, burned where a cell's centre lies "
                        "inside)\n"));
  const std::vector<int64_t> got = ids_of(read_text_file(at("p.txt")));
  ASSERT_EQ(got.size(), std::size_t(92 * 97));

  GDALDatasetUniquePtr elevation(GDALDataset::Open((kTerra + "elev.tif").c_str(), GDAL_OF_RASTER));
  std::array<double, 6> t{};
  elevation->GetGeoTransform(t.data());
  GDALDatasetUniquePtr cantons(GDALDataset::Open(at("lux.gpkg").c_str(), GDAL_OF_VECTOR));
  std::map<int64_t, std::unique_ptr<OGRGeometry>> by_id;
  OGRLayer* polygons = cantons->GetLayer(0);
  for (OGRFeatureUniquePtr feature(polygons->GetNextFeature()); feature;
       feature.reset(polygons->GetNextFeature())) {
    by_id[feature->GetFieldAsInteger64("id")].reset(feature->GetGeometryRef()->clone());
  }
  int64_t inside = 0;
  for (int row = 0; row < 92; ++row) {
    for (int column = 0; column < 97; ++column) {
      const int64_t id = got[std::size_t(row * 97 + column)];
      if (row == 0 || column == 0 || row == 91 || column == 96) {
        ASSERT_EQ(id, 0) << "frame " << row << " " << column;
        continue;
      }
      const OGRPoint centre(t[0] + (column - 0.5) * t[1], t[3] + (row - 0.5) * t[5]);
      int64_t holder = 0;
      for (const auto& [canton, polygon] : by_id) {
        if (polygon->Contains(&centre)) holder = canton;
      }
      EXPECT_EQ(id, holder) << "row " << row - 1 << " column " << column - 1;
      inside += holder != 0 ? 1 : 0;
    }
  }
  EXPECT_GT(inside, 4000);
}

// Chances are written to the last bit, NoData as 0, and the frame 0.
TEST_F(GisLayers, MortalityRasterBecomesTheMortalityFile) {
  make_landscape();
  raster_spec chances;
  chances.rows = 4;
  chances.columns = 6;
  chances.type = GDT_Float64;
  chances.no_data = -9999;
  for (int k = 0; k < 24; ++k) chances.values.push_back(k / 23.0 * 0.1 + (k == 23 ? 0.9 : 0));
  chances.values[5] = -9999;
  chances.values[6] = 0;
  make_raster(at("chances.tif"), chances);
  const program_result imported = gis({"import", "-raster", "land.tif", "-matrix", "m.txt",
                                       "-mortality", "chances.tif", "-mortality_out", "mo.txt"});
  ASSERT_EQ(imported.exit_status, 0) << imported.err;
  EXPECT_THAT(imported.out,
              HasSubstr("mo.txt: 6 lines of 8 values, zero frame included: chances of death from "
                        "0 to 1, above 0 on 21 cells, from chances.tif (on the landscape's grid; 1 "
                        "cell on its NoData, 0 there)\n"));
  const auto rows = fields_of(read_text_file(at("mo.txt")));
  ASSERT_EQ(rows.size(), 6u);
  for (int row = 0; row < 6; ++row) {
    ASSERT_EQ(rows[std::size_t(row)].size(), 8u);
    for (int column = 0; column < 8; ++column) {
      double value = -1;
      ASSERT_EQ(parse_double(rows[std::size_t(row)][std::size_t(column)], &value), NumError::kNone);
      double expected = 0;
      if (row >= 1 && row <= 4 && column >= 1 && column <= 6) {
        expected = chances.values[std::size_t((row - 1) * 6 + column - 1)];
        if (expected == -9999) expected = 0;
      }
      EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected))
          << row << " " << column;
    }
  }
  EXPECT_TRUE(::access(at("m.txt").c_str(), R_OK) == 0);
}

struct refusal_case {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string message;  // a regular expression for standard error
};

// Each refusal names its cause and leaves no file behind.
TEST_F(GisLayers, RefusalsNameTheCauseAndLeaveNoOutput) {
  make_landscape();
  const bool terra = ::access((kTerra + "lux.shp").c_str(), R_OK) == 0;
  raster_spec bad = {};
  bad.rows = 4;
  bad.columns = 6;
  bad.values.assign(24, 0.5);
  bad.values[9] = 1.5;
  make_raster(at("high.tif"), bad);
  bad.values[9] = -0.25;
  make_raster(at("low.tif"), bad);
  bad.values[9] = std::nan("");
  make_raster(at("nan.tif"), bad);
  bad.values.assign(24, 2);
  bad.values[9] = 2.5;
  make_raster(at("half.tif"), bad);
  bad.values[9] = -3;
  make_raster(at("negative.tif"), bad);
  make_points(at("sites.gpkg"), "GPKG", 32633, {{500010, 4649990}});
  const std::string stamp = "[0-9/]{10} [0-9:]{8} ";
  std::vector<refusal_case> cases = {
      {"no output",
       {"import", "-raster", "land.tif"},
       2,
       "flag is required: -matrix \\(or -patches_out or -mortality_out\\)\n.*"},
      {"patches alone",
       {"import", "-raster", "land.tif", "-patches", "half.tif"},
       2,
       "flags -patches and -patches_out go together\n.*"},
      {"mortality alone",
       {"import", "-raster", "land.tif", "-mortality_out", "mo.txt"},
       2,
       "flags -mortality and -mortality_out go together\n.*"},
      {"field alone",
       {"import", "-raster", "land.tif", "-matrix", "m.txt", "-patch_field", "id"},
       2,
       "flag -patch_field goes with -patches\n.*"},
      {"starts without the matrix",
       {"import", "-raster", "land.tif", "-points", "sites.gpkg", "-original_coordinate", "s.txt",
        "-mortality", "low.tif", "-mortality_out", "mo.txt"},
       2,
       "start positions go with -matrix, the fitness they are placed on\n.*"},
      {"chance above 1",
       {"import", "-raster", "land.tif", "-matrix", "m.txt", "-mortality", "high.tif",
        "-mortality_out", "mo.txt"},
       1,
       stamp + "high.tif band 1 row 1 column 3 \\(map 500105, 4649955\\): \"1.5\" is not a "
               "chance: chances lie in \\[0, 1\\]\n"},
      {"chance below 0",
       {"import", "-raster", "land.tif", "-mortality", "low.tif", "-mortality_out", "mo.txt"},
       1,
       stamp + "low.tif band 1 row 1 column 3 .*: \"-0.25\" is not a chance: .*\n"},
      {"chance NaN",
       {"import", "-raster", "land.tif", "-mortality", "nan.tif", "-mortality_out", "mo.txt"},
       1,
       stamp + "nan.tif band 1 row 1 column 3 .*: \"NaN\" is not a chance: .*\n"},
      {"fractional id",
       {"import", "-raster", "land.tif", "-patches", "half.tif", "-patches_out", "p.txt"},
       1,
       stamp + "half.tif band 1 row 1 column 3 \\(map 500105, 4649955\\): \"2.5\" is not a "
               "patch id: ids are 0 \\(no patch\\) or whole numbers from 1 to 2147483647\n"},
      {"negative id",
       {"import", "-raster", "land.tif", "-patches", "negative.tif", "-patches_out", "p.txt"},
       1,
       stamp + "negative.tif band 1 row 1 column 3 .*: \"-3\" is not a patch id: .*\n"},
      {"points as patches",
       {"import", "-raster", "land.tif", "-patches", "sites.gpkg", "-patch_field", "name",
        "-patches_out", "p.txt"},
       1,
       stamp + "sites.gpkg field \"name\" is of type String: patch ids come from a field of "
               "whole numbers \\(Integer or Integer64\\)\n"},
      {"missing field",
       {"import", "-raster", "land.tif", "-patches", "sites.gpkg", "-patch_field", "id",
        "-patches_out", "p.txt"},
       1,
       stamp + "sites.gpkg has no field \"id\"; its fields are name\n"},
  };
  if (terra) {
    cases.push_back({"a real field",
                     {"import", "-raster", kTerra + "elev.tif", "-patches", kTerra + "lux.shp",
                      "-patch_field", "ID_2", "-patches_out", "p.txt"},
                     1,
                     stamp + ".*lux.shp field \"ID_2\" is of type Real: patch ids come from a "
                             "field of whole numbers \\(Integer or Integer64\\)\n"});
    cases.push_back({"polygons without a field",
                     {"import", "-raster", kTerra + "elev.tif", "-patches", kTerra + "lux.shp",
                      "-patches_out", "p.txt"},
                     1,
                     stamp + ".*lux.shp is a vector layer, not a raster: its polygons need "
                             "-patch_field, the integer field that holds each polygon's patch "
                             "id\n"});
  }
  const std::vector<std::string> before = listing();
  for (const refusal_case& refusal : cases) {
    const program_result result = gis(refusal.args);
    EXPECT_EQ(result.exit_status, refusal.status) << refusal.name << ": " << result.err;
    EXPECT_THAT(result.err, MatchesRegex(refusal.message)) << refusal.name;
    EXPECT_EQ(result.out, "") << refusal.name;
    EXPECT_EQ(listing(), before) << refusal.name;
  }
}

}  // namespace
