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
  // A single space ends a field, so two spaces in a row would give an empty field and shift the
  // columns after it. Rows keep their own lengths; a caller that needs a fixed shape has to check
  // the sizes itself.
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

// Flattens the grid row by row, so a cell of a framed grid 8 wide is found at row * 8 + column,
// with the frame counted in both. std::stoll throws on a field that does not begin with a number,
// which fails the test that called it.
std::vector<int64_t> ids_of(const std::string& text) {
  std::vector<int64_t> ids;
  for (const auto& row : fields_of(text)) {
    for (const std::string& field : row) ids.push_back(std::stoll(field));
  }
  return ids;
}

// Gives each test a folder of its own. Both programs run with that folder as their working
// directory, so a bare name in the arguments and at(name) in the test mean the same file.
class GisLayers : public ::testing::Test {
 protected:
  // Drivers have to be registered in the test's own process before it creates or opens a dataset;
  // what the programs register in theirs does not count here.
  void SetUp() override {
    dir_ = make_temp_dir();
    GDALAllRegister();
  }
  void TearDown() override {
    // An empty dir_ means there is no folder to remove. The single quotes keep a path with spaces
    // one word for the shell.
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  std::string at(const std::string& name) const { return dir_ + "/" + name; }

  // The arguments are taken by value so that a braced list can be written at the call and moved
  // into the run.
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

  // Taken before and after a run, two listings show whether the run left a file behind or removed
  // one.
  std::vector<std::string> listing() const { return folder_listing(dir_); }

  // A 4 x 6 landscape of 30 m cells in UTM 33N, fitness 1 everywhere.
  void make_landscape() {
    // Only the shape and values are set here; the rest comes from raster_spec's defaults. The
    // tests count on those being 30 m cells from the corner (500000, 4650000) in EPSG 32633, and
    // compute cell centres from these numbers.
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
  // Row by row, 4 rows of 6. The ids above 0 are 1, 3, 7 and 2147483647, on 4 + 2 + 4 + 1 = 11
  // cells, which gives the counts in the message below. The largest id is the upper end of the
  // accepted range, and the single -1 is the NoData cell.
  const std::vector<double> ids = {0,  1, 1, 0, 7,          7,  //
                                   0,  1, 1, 0, 7,          7,  //
                                   -1, 0, 0, 0, 2147483647, 0,  //
                                   3,  3, 0, 0, 0,          0};
  raster_spec same;
  same.rows = 4;
  same.columns = 6;
  // Int32 holds 2147483647 exactly; a 32-bit float would round it to 2147483648, one above the
  // largest id.
  same.type = GDT_Int32;
  same.no_data = -1;
  same.values = ids;
  make_raster(at("same.tif"), same);
  // Cells of 10 m, three a landscape cell each way, shifted 10 m right: the
  // landscape's last column has its centre beyond the layer.
  raster_spec fine = same;
  // 15 columns of 10 m from 500010 end at 500160. The landscape's last column runs from 500150 to
  // 500180 with its centre at 500165, so it overlaps the layer and still gets no id from it. The
  // copy keeps the type and NoData of same.
  fine.rows = 12;
  fine.columns = 15;
  fine.transform = {500010, 10, 0, 4650000, 0, -10};
  fine.values.assign(180, 0);
  for (int row = 0; row < 12; ++row) {
    for (int column = 0; column < 15; ++column) {
      // The landscape cell whose centre lies in this fine cell, when one does.
      const int coarse = (column + 1) / 3;
      // Fine column 3 spans 40 to 50 m from the landscape's west edge; (3 + 1) / 3 = 1 names the
      // landscape column from 30 to 60 m, whose centre at 45 m lies in it. The added 1 accounts
      // for the 10 m shift. Rows have no shift, so row / 3 is enough.
      fine.values[std::size_t(row * 15 + column)] = ids[std::size_t(row / 3 * 6 + coarse)];
    }
  }
  make_raster(at("fine.tif"), fine);

  // The file wraps the 4 x 6 landscape in a frame of zeros one cell wide, hence 6 lines of 8
  // values.
  std::string expected = "0 0 0 0 0 0 0 0\n";
  for (int row = 0; row < 4; ++row) {
    expected += "0";
    for (int column = 0; column < 6; ++column) {
      const double id = ids[std::size_t(row * 6 + column)];
      expected += ' ';
      // The one negative id is the NoData value -1, which becomes 0. The cast to an integer
      // matters for the text: std::to_string of a double would write 1.000000.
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
  // The grid on the landscape's own cells is the starting point, since the fine layer repeats the
  // same ids. In the framed grid the landscape's column 5 is column 6, and only its four cells
  // change to 0.
  std::vector<int64_t> want = ids_of(expected);
  for (int row = 1; row <= 4; ++row) want[std::size_t(row * 8 + 6)] = 0;  // beyond the layer
  EXPECT_EQ(ids_of(read_text_file(at("q.txt"))), want);
  EXPECT_THAT(nearest.out, HasSubstr("from fine.tif (by nearest cell from its 12 by 15 grid"));
  // Standard error is compared whole, so a second warning would fail the test as well. A centre
  // outside the layer is a warning and not a refusal: the exit status above is still 0.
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
  // Both systems have to take x before y: the test passes easting then northing and reads
  // longitude then latitude. With latitude first, west and north below would be swapped and the
  // layer would lie elsewhere.
  std::unique_ptr<OGRCoordinateTransformation> to_degrees(
      OGRCreateCoordinateTransformation(&utm, &wgs84));
  raster_spec degrees;
  degrees.rows = 20;
  degrees.columns = 20;
  degrees.epsg = 4326;
  degrees.type = GDT_Int32;
  // 20 x 20 cells of 0.0001 degree around the landscape.
  double west = 500000, north = 4650000;
  // Transform works in place: the landscape's north-west corner goes in as metres and comes out as
  // degrees. The layer then starts three of its cells further west and north, so the landscape's
  // corner does not sit on the layer's edge.
  to_degrees->Transform(1, &west, &north);
  degrees.transform = {west - 0.0003, 0.0001, 0, north + 0.0003, 0, -0.0001};
  // Ids run from 1 to 400, one to a cell, so an id read back names exactly one cell of the layer:
  // row * 20 + column + 1. As no cell holds 0, a 0 in the output has to mean that the centre fell
  // outside.
  for (int k = 0; k < 400; ++k) degrees.values.push_back(k + 1);
  make_raster(at("degrees.tif"), degrees);
  const program_result imported =
      gis({"import", "-raster", "land.tif", "-patches", "degrees.tif", "-patches_out", "p.txt"});
  ASSERT_EQ(imported.exit_status, 0) << imported.err;
  const std::vector<int64_t> got = ids_of(read_text_file(at("p.txt")));
  // The layer ends 0.0020 - 0.0003 = 0.0017 degree east of the landscape's corner, about 140 m at
  // latitude 42. That falls between the centres of the last two columns, at 135 m and 165 m, so
  // four cells are outside.
  int outside = 0;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 6; ++column) {
      double x = 500000 + 30 * (column + 0.5), y = 4650000 - 30 * (row + 0.5);
      ASSERT_TRUE(to_degrees->Transform(1, &x, &y));
      // Rows count southward, hence the negative divisor: a point 0.00035 degree below the top
      // edge is in row 3. Rounding with floor matters at the edges, as plain truncation would turn
      // -0.4 into 0 and take a point just outside for one inside.
      const auto cell_row = int64_t(std::floor((y - degrees.transform[3]) / -0.0001));
      const auto cell_column = int64_t(std::floor((x - degrees.transform[0]) / 0.0001));
      const bool inside = cell_row >= 0 && cell_row < 20 && cell_column >= 0 && cell_column < 20;
      // The output carries the zero frame and the landscape does not, so row and column both move
      // by one in a grid 8 wide.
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
  // An ASSERT returns from the function it stands in, so this helper has to return void, and the
  // caller still goes on to its own next step.
  ASSERT_TRUE(source);
  OGRLayer* from = source->GetLayer(0);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
  // The dataset is closed when this pointer goes out of scope, which writes out what GDAL still
  // holds. The caller starts the import after the return and so finds a finished file.
  GDALDatasetUniquePtr copy(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  OGRLayer* to = copy->CreateLayer("lux", from->GetSpatialRef(), wkbPolygon, nullptr);
  OGRFieldDefn id("id", OFTInteger);
  to->CreateField(&id);
  // GetNextFeature hands over ownership of a new feature and gives null after the last one. The
  // reset frees the previous feature before the next round.
  for (OGRFeatureUniquePtr feature(from->GetNextFeature()); feature;
       feature.reset(from->GetNextFeature())) {
    OGRFeature out(to->GetLayerDefn());
    // The cast drops any fraction, which changes nothing for whole numbers stored as reals.
    out.SetField("id", int(feature->GetFieldAsDouble("ID_2")));
    // SetGeometry stores a copy, so the source feature keeps and frees its own geometry.
    out.SetGeometry(feature->GetGeometryRef());
    ASSERT_EQ(to->CreateFeature(&out), OGRERR_NONE);
  }
}

// Luxembourg's cantons burned onto terra's elevation grid: every cell holds
// the id of the polygon its centre lies in, or 0 when it lies in none.
TEST_F(GisLayers, PolygonsAreBurnedWhereACellsCentreLiesInside) {
  // Without the package's data there is nothing to compare with, so the test is skipped instead of
  // failed.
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
  // The size is checked before the loops below index by row * 97 + column, which would otherwise
  // read past the end of a short file.
  ASSERT_EQ(got.size(), std::size_t(92 * 97));

  GDALDatasetUniquePtr elevation(GDALDataset::Open((kTerra + "elev.tif").c_str(), GDAL_OF_RASTER));
  // The geotransform places the grid: t[0] and t[3] are the corner, t[1] and t[5] the cell's width
  // and height, the height negative where rows run south.
  std::array<double, 6> t{};
  elevation->GetGeoTransform(t.data());
  GDALDatasetUniquePtr cantons(GDALDataset::Open(at("lux.gpkg").c_str(), GDAL_OF_VECTOR));
  std::map<int64_t, std::unique_ptr<OGRGeometry>> by_id;
  OGRLayer* polygons = cantons->GetLayer(0);
  for (OGRFeatureUniquePtr feature(polygons->GetNextFeature()); feature;
       feature.reset(polygons->GetNextFeature())) {
    // GetGeometryRef lends a geometry that dies with its feature at the next reset, so the map has
    // to keep a clone.
    by_id[feature->GetFieldAsInteger64("id")].reset(feature->GetGeometryRef()->clone());
  }
  int64_t inside = 0;
  for (int row = 0; row < 92; ++row) {
    for (int column = 0; column < 97; ++column) {
      const int64_t id = got[std::size_t(row * 97 + column)];
      // The frame is tested apart and left out of the comparison below: its cells lie outside the
      // elevation grid, and the format wants 0 there whatever the polygons hold.
      if (row == 0 || column == 0 || row == 91 || column == 96) {
        ASSERT_EQ(id, 0) << "frame " << row << " " << column;
        continue;
      }
      // Framed column 1 is the raster's column 0, whose centre is half a cell from the edge: 1 -
      // 0.5 = 0.5. The same holds for rows.
      const OGRPoint centre(t[0] + (column - 0.5) * t[1], t[3] + (row - 0.5) * t[5]);
      // An independent answer to what the import burned: the point is tested against the polygons
      // with GDAL's geometry code. Contains is false for a point exactly on a boundary, so such a
      // centre would count as being in no polygon.
      int64_t holder = 0;
      for (const auto& [canton, polygon] : by_id) {
        if (polygon->Contains(&centre)) holder = canton;
      }
      EXPECT_EQ(id, holder) << "row " << row - 1 << " column " << column - 1;
      inside += holder != 0 ? 1 : 0;
    }
  }
  // Guards against a comparison that passes because both sides are 0 throughout. The landscape has
  // 90 * 95 = 8550 cells, and the cantons should cover a good part of them.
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
  // Fractions of 23 mostly have no short decimal form, so a file written with too few digits would
  // fail the bit comparison below. The values rise from 0 towards 0.1, and the last is 0.1 + 0.9 =
  // 1, the largest chance allowed.
  for (int k = 0; k < 24; ++k) chances.values.push_back(k / 23.0 * 0.1 + (k == 23 ? 0.9 : 0));
  // With cell 0 already at 0, cell 5 on NoData and cell 6 set to 0, 24 - 3 = 21 cells stay above
  // 0, the count in the message. Cell 6 also shows that a true 0 is not counted as NoData.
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
      // Starts at a value no chance can have, so it cannot pass for a parsed 0.
      double value = -1;
      ASSERT_EQ(parse_double(rows[std::size_t(row)][std::size_t(column)], &value), NumError::kNone);
      double expected = 0;
      if (row >= 1 && row <= 4 && column >= 1 && column <= 6) {
        expected = chances.values[std::size_t((row - 1) * 6 + column - 1)];
        if (expected == -9999) expected = 0;
      }
      // Comparing bits is stricter than comparing values: 0 and -0 are equal as doubles but differ
      // here.
      EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected))
          << row << " " << column;
    }
  }
  // The fitness matrix and the mortality file come from one import, so asking for the second must
  // not drop the first.
  EXPECT_TRUE(::access(at("m.txt").c_str(), R_OK) == 0);
}

// The pattern has to match the whole of standard error, so one that ends in .* allows further text
// after the cause and one that ends in a newline allows none. In the cases below, status 2 goes
// with a wrong combination of flags and status 1 with input that was read and refused.
struct refusal_case {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string message;  // a regular expression for standard error
};

// Each refusal names its cause and leaves no file behind.
TEST_F(GisLayers, RefusalsNameTheCauseAndLeaveNoOutput) {
  make_landscape();
  // The cases that need terra's files are added further down only when those files can be read;
  // the others run either way.
  const bool terra = ::access((kTerra + "lux.shp").c_str(), R_OK) == 0;
  raster_spec bad = {};
  bad.rows = 4;
  bad.columns = 6;
  bad.values.assign(24, 0.5);
  // Cell 9 is row 1, column 3 of a grid 6 wide, both counted from 0. Its centre is 500000 + 30 *
  // 3.5 = 500105 and 4650000 - 30 * 1.5 = 4649955, the position the messages name. The other cells
  // hold acceptable values, so the cause can only be this one.
  bad.values[9] = 1.5;
  make_raster(at("high.tif"), bad);
  bad.values[9] = -0.25;
  make_raster(at("low.tif"), bad);
  bad.values[9] = std::nan("");
  make_raster(at("nan.tif"), bad);
  // From here on the rasters stand for patch ids: 2 is a good id, and cell 9 holds a fraction and
  // then a negative number.
  bad.values.assign(24, 2);
  bad.values[9] = 2.5;
  make_raster(at("half.tif"), bad);
  bad.values[9] = -3;
  make_raster(at("negative.tif"), bad);
  // Serves two refusals: its one field, name, holds text and cannot give ids, and it has no field
  // called id.
  make_points(at("sites.gpkg"), "GPKG", 32633, {{500010, 4649990}});
  // The date and time that precede a message with status 1. Their digits change from run to run,
  // so they are matched by shape.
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
       stamp + "nan.tif band 1 row 1 column 3 .*: \"nan\" is not a chance: .*\n"},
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
  // Taken once the inputs are written and before the first refusal, so a file left by one of the
  // runs shows as a difference.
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

namespace {

// A patch file on the 4 x 6 landscape: patch 1 on the west, 2 in the
// middle, 5 on the east, touching 2.
const char kPatchFile[] =
    "0 0 0 0 0 0 0 0\n"
    "0 1 1 0 2 5 5 0\n"
    "0 1 1 0 2 5 5 0\n"
    "0 0 0 0 2 2 5 0\n"
    "0 0 0 0 0 0 0 0\n"
    "0 0 0 0 0 0 0 0\n";

// Splits on plain commas without regard to quotes, which suits a table of numbers. With the header
// dropped, row k of the result is line k + 2 of the file.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> row;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

// The centre of a patch of kPatchFile on the map: the mean of its cells'
// centres.
std::array<double, 2> patch_centre_on_map(int64_t id) {
  // Patch 1 shows the sum: its cells fill framed rows and columns 1 and 2, with centres 15 and 45
  // m from the corner, so its centre is (500030, 4649970). The id has to occur in kPatchFile, as
  // without a cell the division at the end would be 0 / 0.
  const auto rows = fields_of(kPatchFile);
  double x = 0, y = 0;
  int cells = 0;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      if (std::stoll(rows[row][column]) != id) continue;
      x += 500000 + 30 * (double(column) - 0.5);
      y += 4650000 - 30 * (double(row) - 0.5);
      ++cells;
    }
  }
  return {x / cells, y / cells};
}

}  // namespace

// The walk's table as lines between the patches' centres: one feature a
// row, the row's fields as its attributes, a row from outside every patch
// without a line; in several formats, read back with GDAL.
TEST_F(GisLayers, LinksLayerHoldsTheTableBetweenThePatchesCentres) {
  make_landscape();
  ASSERT_EQ(gis({"import", "-raster", "land.tif", "-matrix", "m.txt"}).exit_status, 0);
  write_text_file(at("p.txt"), kPatchFile);
  // Starts in patch 1, in patch 5, and between the patches.
  std::string starts;
  // A line is a row and a column counted from 0 without the frame: 0 5 is the framed cell (1, 6),
  // in patch 5. Five starts repeated 60 times make the 300 points passed to -num_of_point.
  for (int k = 0; k < 60; ++k) starts += "0 0\n1 1\n0 5\n3 2\n2 2\n";
  write_text_file(at("s.txt"), starts);
  const program_result walked =
      density({"-num_of_point", "300", "-num_of_move", "40", "-shift_size", "1000", "-matrix",
               "m.txt", "-original_coordinate", "s.txt", "-seed", "11", "-patches", "p.txt",
               "-connectivity", "c.csv", "-out", "v.txt"});
  ASSERT_EQ(walked.exit_status, 0) << walked.err;
  const auto rows = csv_rows(read_text_file(at("c.csv")));
  // The rest of the test compares row by row, and would prove little with a nearly empty table. At
  // least one row with source 0 is also required, so that the case without a line is met.
  ASSERT_GE(rows.size(), 5u);
  bool from_outside = false;
  for (const auto& row : rows) from_outside |= row[0] == "0";
  ASSERT_TRUE(from_outside);

  // In the order of the table's columns, so names[i] belongs to row[i]. Fields 4 to 7, from share
  // to arrival_mean, are reals and the rest whole numbers, which decides how they are compared
  // below.
  const char* const names[] = {"source",         "destination", "started",    "reached",
                               "share",          "share_low",   "share_high", "arrival_mean",
                               "arrival_median", "arrival_p10", "arrival_p90"};
  const OGRSpatialReference utm = epsg_srs(32633);
  for (const std::string file : {"links.gpkg", "links.geojson", "links.shp", "links.gml"}) {
    const program_result exported = gis({"export", "-raster", "land.tif", "-patches", "p.txt",
                                         "-connectivity", "c.csv", "-links", file});
    ASSERT_EQ(exported.exit_status, 0) << file << ": " << exported.err;
    EXPECT_THAT(exported.out, HasSubstr(file + ": " + std::to_string(rows.size()) +
                                        " links between the centres of 3 patches of p.txt, the "
                                        "fields of c.csv\n"));
    EXPECT_EQ(exported.err, "") << file;
    GDALDatasetUniquePtr links(GDALDataset::Open(at(file).c_str(), GDAL_OF_VECTOR));
    ASSERT_TRUE(links) << file;
    OGRLayer* layer = links->GetLayer(0);
    ASSERT_EQ(layer->GetFeatureCount(), GIntBig(rows.size())) << file;
    ASSERT_NE(layer->GetSpatialRef(), nullptr) << file;
    EXPECT_TRUE(layer->GetSpatialRef()->IsSame(&utm));
    // A shapefile shortens the names, in order; GML adds its gml_id.
    OGRFeatureDefn* fields = layer->GetLayerDefn();
    const bool shapefile = file == "links.shp";
    const bool lossy = shapefile || file == "links.gml";
    std::array<int, 11> index{};
    for (int i = 0; i < 11; ++i) {
      // Shapefile names hold at most 10 characters, so destination would not be found by name and
      // its fields are taken by position. The other formats are searched by name, because the
      // extra field in GML can shift positions.
      index[std::size_t(i)] = shapefile ? i : fields->GetFieldIndex(names[i]);
      ASSERT_GE(index[std::size_t(i)], 0) << file << " " << names[i];
    }
    EXPECT_EQ(fields->GetFieldCount(), file == "links.gml" ? 12 : 11) << file;
    // Counting the features may have moved the layer's reading position, so reading starts again
    // from the first one.
    layer->ResetReading();
    std::size_t k = 0;
    // Feature k is compared with row k, so the export has to keep the table's order and the format
    // has to give it back.
    for (OGRFeatureUniquePtr feature(layer->GetNextFeature()); feature;
         feature.reset(layer->GetNextFeature()), ++k) {
      ASSERT_LT(k, rows.size());
      const auto& row = rows[k];
      for (int i = 0; i < 11; ++i) {
        const int field = index[std::size_t(i)];
        if (i >= 4 && i <= 7) {
          // A shapefile's and GML's reals keep 15 digits.
          const double value = std::stod(row[std::size_t(i)]);
          // A tolerance of 0 demands the very same double from GeoPackage and GeoJSON. For the
          // lossy formats it scales with the value: 1e-14 * 20 allows 2e-13.
          EXPECT_NEAR(feature->GetFieldAsDouble(field), value, lossy ? 1e-14 * value : 0)
              << file << " row " << k << " " << names[i];
        } else {
          EXPECT_EQ(feature->GetFieldAsInteger64(field), std::stoll(row[std::size_t(i)]))
              << file << " row " << k << " " << names[i];
        }
      }
      const OGRGeometry* geometry = feature->GetGeometryRef();
      // Source 0 means the points started outside the patches, so there is no centre to draw from.
      // Formats differ in how they give back a missing geometry, as null or as an empty one; both
      // are accepted.
      if (row[0] == "0") {
        EXPECT_TRUE(geometry == nullptr || geometry->IsEmpty()) << file << " row " << k;
        continue;
      }
      ASSERT_NE(geometry, nullptr) << file << " row " << k;
      // wkbFlatten removes the marks for height and measure, so a line that a format returns with
      // a third dimension still counts as a line.
      ASSERT_EQ(wkbFlatten(geometry->getGeometryType()), wkbLineString);
      const OGRLineString* line = geometry->toLineString();
      ASSERT_EQ(line->getNumPoints(), 2);
      // The line has a direction: its first point is the source's centre and its second the
      // destination's.
      const auto from = patch_centre_on_map(std::stoll(row[0]));
      const auto to = patch_centre_on_map(std::stoll(row[1]));
      EXPECT_NEAR(line->getX(0), from[0], 1e-6) << file << " row " << k;
      EXPECT_NEAR(line->getY(0), from[1], 1e-6) << file << " row " << k;
      EXPECT_NEAR(line->getX(1), to[0], 1e-6) << file << " row " << k;
      EXPECT_NEAR(line->getY(1), to[1], 1e-6) << file << " row " << k;
    }
    // Together with the check inside the loop, this shows that reading ended after exactly as many
    // features as there are rows.
    EXPECT_EQ(k, rows.size());
  }
  // arrival_mean and arrival_median share their first ten characters, arrival_me, so cutting alone
  // cannot keep them apart. The program's output therefore has to tell the user which name became
  // which.
  const program_result shortened = gis({"export", "-raster", "land.tif", "-patches", "p.txt",
                                        "-connectivity", "c.csv", "-links", "short.shp"});
  EXPECT_THAT(shortened.out, HasSubstr("the format shortens field names: destination as "
                                       "destinatio, arrival_mean as arrival_me"));

  // Refusals leave nothing behind.
  write_text_file(at("other.csv"), read_text_file(at("c.csv")) + "2,9,10,1,0.1,0.01,0.4,3,3,3,3\n");
  write_text_file(at("header.csv"), "from,to\n1,2\n");
  // A proper framed grid, but of one cell: its lines have 3 fields where the landscape's have 6 +
  // 2 = 8.
  write_text_file(at("small.txt"), "0 0 0\n0 1 0\n0 0 0\n");
  // Taken after the exports and the three faulty inputs above, so these do not count as files left
  // by a refusal.
  const std::vector<std::string> before = listing();
  const std::string stamp = "[0-9/]{10} [0-9:]{8} ";
  const refusal_case cases[] = {
      {"links alone",
       {"export", "-raster", "land.tif", "-links", "l.gpkg", "-patches", "p.txt"},
       2,
       "flags -links, -patches and -connectivity go together\n.*"},
      {"links beside a density",
       {"export", "-raster", "land.tif", "-links", "l.gpkg", "-patches", "p.txt", "-connectivity",
        "c.csv", "-visits", "v.txt", "-density", "d.tif"},
       2,
       "flag -links goes with -raster, -patches and -connectivity alone\n.*"},
      {"format alone",
       {"export", "-raster", "land.tif", "-visits", "v.txt", "-density", "d.tif", "-links_format",
        "KML"},
       2,
       "flag -links_format goes with -links\n.*"},
      {"a patch the file lacks",
       {"export", "-raster", "land.tif", "-patches", "p.txt", "-connectivity", "other.csv",
        "-links", "l.gpkg"},
       1,
       stamp + "other.csv line " + std::to_string(rows.size() + 2) +
           ": patch 9 has no cell in p.txt: the table is not of these patches\n"},
      {"not a table",
       {"export", "-raster", "land.tif", "-patches", "p.txt", "-connectivity", "header.csv",
        "-links", "l.gpkg"},
       1,
       stamp + "header.csv line 1: not the header of a connectivity table: \"from,to\"\n"},
      {"patches of another shape",
       {"export", "-raster", "land.tif", "-patches", "small.txt", "-connectivity", "c.csv",
        "-links", "l.gpkg"},
       1,
       stamp + "small.txt line 1: 3 fields, but the landscape's lines have 8 fields\n"},
      {"an extension no driver writes",
       {"export", "-raster", "land.tif", "-patches", "p.txt", "-connectivity", "c.csv", "-links",
        "l.xyz"},
       1,
       stamp + "l.xyz: no GDAL driver writes vector layers of the extension \"xyz\"; name one "
               "with -links_format, or write .gpkg, .shp, .geojson or .fgb\n"},
      {"a driver of rasters",
       {"export", "-raster", "land.tif", "-patches", "p.txt", "-connectivity", "c.csv", "-links",
        "l.xyz", "-links_format", "GTiff"},
       1,
       stamp + "-links_format \"GTiff\": GDAL has no driver of that name that writes vector "
               "layers\n"},
  };
  for (const refusal_case& refusal : cases) {
    const program_result result = gis(refusal.args);
    EXPECT_EQ(result.exit_status, refusal.status) << refusal.name << ": " << result.err;
    EXPECT_THAT(result.err, MatchesRegex(refusal.message)) << refusal.name;
    EXPECT_EQ(listing(), before) << refusal.name;
  }
  // A driver named for an extension of its own.
  const program_result named =
      gis({"export", "-raster", "land.tif", "-patches", "p.txt", "-connectivity", "c.csv", "-links",
           "l.db", "-links_format", "SQLite"});
  // The same kind of odd extension is refused above when no format is given; naming the driver is
  // what makes the export go through.
  ASSERT_EQ(named.exit_status, 0) << named.err;
  GDALDatasetUniquePtr sqlite(GDALDataset::Open(at("l.db").c_str(), GDAL_OF_VECTOR));
  ASSERT_TRUE(sqlite);
  EXPECT_EQ(sqlite->GetLayer(0)->GetFeatureCount(), GIntBig(rows.size()));
}

// A deaths file is a visit file: the export maps it as one, every death on
// its cell, as many as the points that did not survive.
TEST_F(GisLayers, DeathsBecomeARasterAsVisitsDo) {
  make_landscape();
  ASSERT_EQ(gis({"import", "-raster", "land.tif", "-matrix", "m.txt"}).exit_status, 0);
  raster_spec chances;
  chances.rows = 4;
  chances.columns = 6;
  chances.values.assign(24, 0.02);
  // Cell 0 is the north-west corner, next to the start 0 1, so walkers meet it early and some
  // deaths there are to be expected.
  chances.values[0] = 0.5;
  make_raster(at("chances.tif"), chances);
  ASSERT_EQ(gis({"import", "-raster", "land.tif", "-mortality", "chances.tif", "-mortality_out",
                 "mo.txt"})
                .exit_status,
            0);
  std::string starts;
  // Two starts repeated 200 times give the 400 points of -num_of_point.
  for (int k = 0; k < 200; ++k) starts += "0 1\n2 3\n";
  write_text_file(at("s.txt"), starts);
  // The walk is run once for each format of the deaths file, and each export is held against the
  // output of its own walk.
  for (const std::string deaths : {"deaths.npy", "deaths.txt"}) {
    const program_result walked =
        density({"-num_of_point", "400", "-num_of_move", "60", "-shift_size", "1000", "-matrix",
                 "m.txt", "-original_coordinate", "s.txt", "-seed", "5", "-mortality", "mo.txt",
                 "-deaths", deaths, "-out", "v.npy"});
    ASSERT_EQ(walked.exit_status, 0) << walked.err;
    int alive = -1;
    const std::size_t said = walked.out.find(" of 400 points alive");
    ASSERT_NE(said, std::string::npos) << walked.out;
    // Finds the number in front of the phrase: the search goes back from the character before said
    // to the nearest space, and the number starts one further on. From "123 of 400 points alive"
    // it takes 123, where std::stoi stops at the next space.
    alive = std::stoi(walked.out.substr(walked.out.rfind(' ', said - 1) + 1));
    // If nobody died, the sums below would be 0 on both sides and show nothing.
    ASSERT_LT(alive, 400);
    const std::string raster = deaths + ".tif";
    const program_result exported =
        gis({"export", "-raster", "land.tif", "-visits", deaths, "-density", raster});
    ASSERT_EQ(exported.exit_status, 0) << exported.err;
    EXPECT_THAT(exported.out, HasSubstr(std::to_string(400 - alive) + " visits from " + deaths));
    GDALDatasetUniquePtr map(GDALDataset::Open(at(raster).c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(map);
    std::vector<double> counts(24);
    // Reads the whole 6 x 4 band into a buffer of the same shape, converted to double whatever
    // type the file stores. The two zeros for spacing mean tightly packed, so cell (row, column)
    // is at row * 6 + column.
    ASSERT_EQ(map->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 6, 4, counts.data(), 6, 4, GDT_Float64,
                                              0, 0, nullptr),
              CE_None);
    double total = 0;
    for (const double count : counts) total += count;
    // Counts are whole numbers, which doubles add without rounding, so exact equality is fair
    // here.
    EXPECT_EQ(total, 400 - alive) << deaths;
    EXPECT_GT(counts[0], 0) << deaths;  // the deadliest cell, a start's neighbour
  }
}

namespace {

// The expected deaths of random_move_density -exact are float64: the export
// writes them as a Float64 raster of the same doubles, their sum the points
// that do not survive.
TEST_F(GisLayers, ExpectedDeathsBecomeAFloat64Raster) {
  make_landscape();
  ASSERT_EQ(gis({"import", "-raster", "land.tif", "-matrix", "m.txt"}).exit_status, 0);
  // Written by hand with the zero frame, so that the chances are known without an import: 0.5 in
  // the north-west cell, 0.1 in the south-east one and 0.02 elsewhere.
  write_text_file(at("mo.txt"),
                  "0 0 0 0 0 0 0 0\n0 0.5 0.02 0.02 0.02 0.02 0.02 0\n"
                  "0 0.02 0.02 0.02 0.02 0.02 0.02 0\n0 0.02 0.02 0.02 0.02 0.02 0.02 0\n"
                  "0 0.02 0.02 0.02 0.02 0.02 0.1 0\n0 0 0 0 0 0 0 0\n");
  write_text_file(at("s.txt"), "0 1\n2 3\n");
  // Two points, one for each start line. No seed is given, unlike in the tests that draw random
  // walks, because -exact computes expected numbers.
  const program_result walked =
      density({"-num_of_point", "2", "-num_of_move", "60", "-shift_size", "1000", "-matrix",
               "m.txt", "-original_coordinate", "s.txt", "-exact", "-mortality", "mo.txt",
               "-deaths", "deaths.txt", "-out", "v.npy"});
  ASSERT_EQ(walked.exit_status, 0) << walked.err;
  const std::size_t said = walked.out.find(" of 2 points alive");
  ASSERT_NE(said, std::string::npos) << walked.out;
  // The expected number of survivors can be a fraction, so it is read with std::stod; std::stoi
  // would cut 1.3 down to 1.
  const double alive = std::stod(walked.out.substr(walked.out.rfind(' ', said - 1) + 1));
  const program_result exported =
      gis({"export", "-raster", "land.tif", "-visits", "deaths.txt", "-density", "deaths.tif"});
  ASSERT_EQ(exported.exit_status, 0) << exported.err;
  EXPECT_THAT(exported.out, HasSubstr("(Float64)"));
  GDALDatasetUniquePtr map(GDALDataset::Open(at("deaths.tif").c_str(), GDAL_OF_RASTER));
  ASSERT_TRUE(map);
  EXPECT_EQ(map->GetRasterBand(1)->GetRasterDataType(), GDT_Float64);
  std::vector<double> cells(24);
  ASSERT_EQ(map->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 6, 4, cells.data(), 6, 4, GDT_Float64, 0,
                                            0, nullptr),
            CE_None);
  // The deaths file has the frame and the raster does not, hence the added 1 in both directions.
  // Parsing the text gives the double that the raster must hold bit for bit.
  const auto rows = fields_of(read_text_file(at("deaths.txt")));
  double total = 0;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 6; ++column) {
      double expected = -1;
      ASSERT_EQ(parse_double(rows[std::size_t(row + 1)][std::size_t(column + 1)], &expected),
                NumError::kNone);
      EXPECT_EQ(std::bit_cast<uint64_t>(cells[std::size_t(row * 6 + column)]),
                std::bit_cast<uint64_t>(expected))
          << row << " " << column;
      total += expected;
    }
  }
  // The sum adds up rounding from 24 cells, and the survivors were read from printed text, so the
  // two are compared with a small tolerance and not for equality.
  EXPECT_NEAR(total, 2 - alive, 1e-9);
  EXPECT_GT(total, 0.5);  // the start beside a cell of 0.5
}

}  // namespace
