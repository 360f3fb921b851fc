// random_move_density -raster as a user runs it: the landscape and the
// start sites straight from GIS files made with GDAL's own API, walked as
// random_move_gis import and -matrix walk them, byte for byte, refused in
// the import's words, and -out written as a GeoTIFF on the raster's grid.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/run_program.h"
#include "georef/gdal/gdal_fixtures.h"
#ifdef RANDOM_MOVE_DENSITY_MPI_BINARY
#include "e2e/mpi_run.h"
#endif

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kRows = 9;
constexpr int kColumns = 11;
constexpr double kNoData = -9999;
const std::array<double, 6> kUtm = {500000, 30, 0, 4650000, 0, -30};
// The cells the three start sites lie on, in feature order.
const std::vector<std::pair<int, int>> kSites = {{0, 0}, {4, 5}, {8, 10}};

// Values that Float32 cannot hold exactly, NoData cells (3, 17, 50 and a
// wall down column 7 but for two gaps), and a zero.
std::vector<double> landscape_values() {
  std::vector<double> values;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) values.push_back(0.1 * (r + 1) + 0.013 * c);
  }
  for (int r = 0; r < kRows; ++r) {
    if (r != 2 && r != 6) values[r * kColumns + 7] = kNoData;
  }
  values[3] = values[17] = values[50] = kNoData;
  values[30] = 0;
  return values;
}

bool is_no_data(int row, int column) {
  return landscape_values()[std::size_t(row * kColumns + column)] == kNoData;
}

// The text of a fatal stop, without its time stamp and line end.
std::string fatal_text(const std::string& err) {
  static const std::regex stamp(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ([^\n]*)\n)");
  std::smatch match;
  return std::regex_search(err, match, stamp) ? std::string(match[1]) : "(no fatal stop) " + err;
}

// Standard output without the summary line, whose name and rate differ.
std::string messages_of(const std::string& out) {
  const std::size_t last = out.rfind('\n', out.size() - 2);
  return last == std::string::npos ? out : out.substr(0, last + 1);
}

class DensityFromRaster : public ::testing::Test {
 protected:
  void SetUp() override {
    make_landscape("land.tif", landscape_values());
    make_points(at("sites.gpkg"), "GPKG", 4326, lon_lat_of(kSites));
    // A chance of death of 0.01 on every cell of the framed landscape.
    std::string mortality;
    for (int r = 0; r < kRows + 2; ++r) {
      for (int c = 0; c < kColumns + 2; ++c) mortality += c == 0 ? "0.01" : " 0.01";
      mortality += "\n";
    }
    write_text_file(at("dying.txt"), mortality);
  }

  std::string at(const std::string& name) const { return folder_.at(name); }

  raster_spec landscape_spec(std::vector<double> values) const {
    raster_spec spec;
    spec.rows = kRows;
    spec.columns = kColumns;
    spec.transform = kUtm;
    spec.no_data = kNoData;
    spec.values = std::move(values);
    return spec;
  }
  void make_landscape(const std::string& name, std::vector<double> values) {
    make_raster(at(name), landscape_spec(std::move(values)));
  }

  // Longitude and latitude of the centres of UTM cells.
  static std::vector<point_feature> lon_lat_of(const std::vector<std::pair<int, int>>& cells) {
    return lon_lat_of_cells(kUtm, cells);
  }

  program_result run(const std::string& binary, std::vector<std::string> args,
                     const std::string& shell_prefix = "") const {
    program_run r;
    r.binary = binary;
    r.working_directory = folder_.path();
    r.shell_prefix = shell_prefix;
    r.args = std::move(args);
    return run_program(r);
  }
  program_result gis(std::vector<std::string> args) const {
    args.insert(args.begin(), "import");
    return run(RANDOM_MOVE_GIS_BINARY, std::move(args));
  }
  // A study of `points` points of 3000 moves on the inputs `args` name.
  program_result density(std::vector<std::string> args, int points = 3,
                         const std::string& shell_prefix = "") const {
    args.insert(args.end(), {"-num_of_point", std::to_string(points), "-num_of_move", "3000",
                             "-shift_size", "1000", "-seed", "77"});
    return run(RANDOM_MOVE_DENSITY_BINARY, std::move(args), shell_prefix);
  }

  // The same study with -exact, which draws nothing and takes no -seed.
  program_result exact_density(std::vector<std::string> args) const {
    args.insert(args.end(),
                {"-num_of_point", "3", "-num_of_move", "3000", "-shift_size", "1000", "-exact"});
    return run(RANDOM_MOVE_DENSITY_BINARY, std::move(args));
  }

  std::string read(const std::string& name) const { return read_text_file(at(name)); }
  std::vector<std::string> listing() const { return folder_listing(folder_.path()); }

  // gdalinfo from the size and coordinate system to the corners, which the
  // cells' type and compression do not touch.
  std::string georeference(const std::string& name) const {
    const program_result info = run("/usr/bin/gdalinfo", {name});
    EXPECT_EQ(info.exit_status, 0) << info.err;
    const std::size_t from = info.out.find("Coordinate System is:");
    const std::size_t to = info.out.find("Pixel Size");
    const std::size_t corners = info.out.find("Corner Coordinates:");
    const std::size_t corners_end = info.out.find("Band 1");
    return info.out.substr(0, info.out.find('\n', info.out.find("Size is"))) + "\n" +
           info.out.substr(from, info.out.find('\n', to) - from) + "\n" +
           info.out.substr(corners, corners_end - corners);
  }

  // A one-band raster's cells, row by row, as doubles, and its NoData.
  struct tif_cells {
    std::vector<double> cells;
    double no_data = 0;
    std::string type;
  };
  tif_cells read_tif(const std::string& name) const {
    GDALAllRegister();
    tif_cells read;
    GDALDatasetUniquePtr tif(GDALDataset::Open(at(name).c_str(), GDAL_OF_RASTER));
    EXPECT_TRUE(tif);
    if (!tif) return read;
    GDALRasterBand* band = tif->GetRasterBand(1);
    int has_no_data = 0;
    read.no_data = band->GetNoDataValue(&has_no_data);
    EXPECT_TRUE(has_no_data);
    read.type = GDALGetDataTypeName(band->GetRasterDataType());
    read.cells.resize(kRows * kColumns);
    EXPECT_EQ(band->RasterIO(GF_Read, 0, 0, kColumns, kRows, read.cells.data(), kColumns, kRows,
                             GDT_Float64, 0, 0, nullptr),
              CE_None);
    return read;
  }

  // The cells inside the frame of a .npy of the framed grid's values of T
  // (its last bytes), as doubles.
  template <class T>
  std::vector<double> npy_interior(const std::string& name) const {
    const std::string npy = read(name);
    const std::size_t data = npy.size() - sizeof(T) * (kRows + 2) * (kColumns + 2);
    std::vector<double> cells;
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        T value{};
        std::memcpy(&value,
                    npy.data() + data + sizeof(T) * ((row + 1) * (kColumns + 2) + column + 1),
                    sizeof(T));
        cells.push_back(static_cast<double>(value));
      }
    }
    return cells;
  }

  // The raster holds `npy`'s cells, bit for bit, but for NoData where the
  // landscape has NoData (where `npy` holds 0); the cells add up to
  // `total` within `within` (by default the rounding of doubles).
  static void expect_cells_of(const tif_cells& tif, const std::vector<double>& npy, double total,
                              double within = -1) {
    ASSERT_EQ(tif.cells.size(), npy.size());
    double sum = 0;
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        const std::size_t i = std::size_t(row * kColumns + column);
        if (is_no_data(row, column)) {
          if (std::isnan(tif.no_data)) {
            EXPECT_TRUE(std::isnan(tif.cells[i])) << row << " " << column;
          } else {
            EXPECT_EQ(tif.cells[i], tif.no_data) << row << " " << column;
          }
          EXPECT_EQ(npy[i], 0) << row << " " << column;
        } else {
          EXPECT_EQ(std::memcmp(&tif.cells[i], &npy[i], sizeof(double)), 0)
              << row << " " << column << ": " << tif.cells[i] << " against " << npy[i];
        }
        sum += npy[i];
      }
    }
    EXPECT_NEAR(sum, total, within >= 0 ? within : total * 1e-12);
  }

  scratch_folder folder_;
};

// The same landscape and starts give the same visits, byte for byte, from
// the raster and the layer directly as from the files import writes of
// them; and the same messages.
TEST_F(DensityFromRaster, ARasterStudyWritesWhatImportThenMatrixWrites) {
  raster_spec scaled = landscape_spec(landscape_values());
  scaled.scale = 0.5;
  scaled.offset = 2;
  scaled.type = GDT_Int16;  // stored values as a scaled band stores them
  for (double& value : scaled.values) value = value == kNoData ? value : std::round(value * 40);
  make_raster(at("scaled.tif"), scaled);
  raster_spec two = landscape_spec(landscape_values());
  two.bands = 2;
  for (int i = 0; i < kRows * kColumns; ++i) two.values.push_back(1 + (i * 7) % 5);
  make_raster(at("two.tif"), two);

  struct raster_case {
    std::string name;
    std::vector<std::string> raster;  // the options both read the raster with
    bool by_points = true;            // -points, or import's starts as -original_coordinate
    std::string out = "v.npy";
  };
  const raster_case cases[] = {
      {"fitness, sites in longitude and latitude", {"-raster", "land.tif"}},
      {"the same as text", {"-raster", "land.tif"}, true, "v.txt"},
      {"resistance of a scaled band", {"-raster", "scaled.tif", "-values", "resistance"}},
      {"band 2", {"-raster", "two.tif", "-band", "2"}},
      {"starts in interior coordinates", {"-raster", "land.tif"}, false},
  };
  for (const raster_case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<std::string> import = test.raster;
    import.insert(import.end(),
                  {"-points", "sites.gpkg", "-matrix", "m.txt", "-original_coordinate", "s.txt"});
    const program_result imported = gis(import);
    ASSERT_EQ(imported.exit_status, 0) << imported.err;
    const program_result by_matrix = density(
        {"-matrix", "m.txt", "-original_coordinate", "s.txt", "-out", "matrix_" + test.out});
    ASSERT_EQ(by_matrix.exit_status, 0) << by_matrix.err;

    std::vector<std::string> direct = test.raster;
    if (test.by_points) {
      direct.insert(direct.end(), {"-points", "sites.gpkg"});
    } else {
      direct.insert(direct.end(), {"-original_coordinate", "s.txt"});
    }
    direct.insert(direct.end(), {"-out", test.out});
    const program_result by_raster = density(direct);
    ASSERT_EQ(by_raster.exit_status, 0) << by_raster.err;
    EXPECT_EQ(by_raster.err, "");
    EXPECT_EQ(read(test.out), read("matrix_" + test.out));
    EXPECT_EQ(messages_of(by_raster.out), messages_of(by_matrix.out));
  }
}

// Point k starts at the layer's k-th feature: without moves, the visits
// are the starts of the first points.
TEST_F(DensityFromRaster, PointKStartsAtTheLayersKthFeature) {
  const program_result result = run(
      RANDOM_MOVE_DENSITY_BINARY, {"-raster", "land.tif", "-points", "sites.gpkg", "-num_of_point",
                                   "2", "-num_of_move", "0", "-out", "v.txt", "-seed", "1"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  std::istringstream text(read("v.txt"));
  for (int row = -1; row <= kRows; ++row) {
    for (int column = -1; column <= kColumns; ++column) {
      int count = -1;
      text >> count;
      const bool start = (row == 0 && column == 0) || (row == 4 && column == 5);
      EXPECT_EQ(count, start ? 1 : 0) << row << " " << column;
    }
  }
}

// The visits as a GeoTIFF: the raster's size, geotransform and coordinate
// system as gdalinfo reads them, NoData where the raster has NoData, and
// elsewhere the counts of the same study's .npy; -final's the same.
TEST_F(DensityFromRaster, AGeoTiffOutLiesOnTheRastersGridWithItsNoData) {
  for (const char* form : {"tif", "npy"}) {
    const std::string ending = std::string(".") + form;
    const program_result result = density({"-raster", "land.tif", "-points", "sites.gpkg", "-out",
                                           "v" + ending, "-final", "f" + ending});
    ASSERT_EQ(result.exit_status, 0) << result.err;
  }
  const std::string expected = georeference("land.tif");
  EXPECT_THAT(expected, HasSubstr("Size is 11, 9"));
  EXPECT_THAT(expected, HasSubstr("ID[\"EPSG\",32633]"));
  struct output_case {
    std::string tif, npy;
    double total;
  };
  const output_case outputs[] = {{"v.tif", "v.npy", 3 * 3001}, {"f.tif", "f.npy", 3}};
  for (const output_case& output : outputs) {
    SCOPED_TRACE(output.tif);
    EXPECT_EQ(georeference(output.tif),
              std::regex_replace(expected, std::regex("land\\.tif"), output.tif));
    const tif_cells tif = read_tif(output.tif);
    EXPECT_EQ(tif.type, "UInt32");
    EXPECT_EQ(tif.no_data, 4294967295.0);
    expect_cells_of(tif, npy_interior<uint64_t>(output.npy), output.total);
  }
}

// -exact's expected visits and final distribution as GeoTIFFs: Float64
// cells of the same doubles, bit for bit, as the .npy files of the study
// that import's files feed to -matrix -exact, on the raster's grid, NaN
// where the raster has NoData.
TEST_F(DensityFromRaster, ExactGeoTiffsHoldTheExactNpysDoubles) {
  ASSERT_EQ(gis({"-raster", "land.tif", "-points", "sites.gpkg", "-matrix", "m.txt",
                 "-original_coordinate", "s.txt"})
                .exit_status,
            0);
  const program_result by_matrix = exact_density(
      {"-matrix", "m.txt", "-original_coordinate", "s.txt", "-out", "e.npy", "-final", "k.npy"});
  ASSERT_EQ(by_matrix.exit_status, 0) << by_matrix.err;
  const program_result by_raster = exact_density(
      {"-raster", "land.tif", "-points", "sites.gpkg", "-out", "e.tif", "-final", "k.tif"});
  ASSERT_EQ(by_raster.exit_status, 0) << by_raster.err;
  EXPECT_EQ(by_raster.err, "");
  EXPECT_EQ(messages_of(by_raster.out), messages_of(by_matrix.out));
  EXPECT_THAT(by_raster.out, HasSubstr("e.tif: 11 x 13 cells, 3 points x 3000 moves, exact, "));

  const std::string expected = georeference("land.tif");
  struct output_case {
    std::string tif, npy;
    double total;
  };
  const output_case outputs[] = {{"e.tif", "e.npy", 3 * 3001}, {"k.tif", "k.npy", 3}};
  for (const output_case& output : outputs) {
    SCOPED_TRACE(output.tif);
    EXPECT_EQ(georeference(output.tif),
              std::regex_replace(expected, std::regex("land\\.tif"), output.tif));
    const tif_cells tif = read_tif(output.tif);
    EXPECT_EQ(tif.type, "Float64");
    EXPECT_TRUE(std::isnan(tif.no_data));
    expect_cells_of(tif, npy_interior<double>(output.npy), output.total);
  }
}

// -deaths as a GeoTIFF through the same writer: the counts (UInt32) or,
// with -exact, the expected deaths (Float64) of the .npy of the same
// study, NoData where the raster has NoData. At a chance of 0.01 a move,
// all but about 3 x 0.99^3000 of the points die.
TEST_F(DensityFromRaster, DeathsAreAGeoTiffOnTheRastersGridToo) {
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "sampling");
    for (const char* form : {"tif", "npy"}) {
      const std::vector<std::string> args = {
          "-raster",   "land.tif", "-points", "sites.gpkg", "-mortality",
          "dying.txt", "-out",     "v.npy",   "-deaths",    std::string("d.") + form};
      const program_result result = exact ? exact_density(args) : density(args);
      ASSERT_EQ(result.exit_status, 0) << result.err;
    }
    const tif_cells tif = read_tif("d.tif");
    EXPECT_EQ(tif.type, exact ? "Float64" : "UInt32");
    expect_cells_of(tif, exact ? npy_interior<double>("d.npy") : npy_interior<uint64_t>("d.npy"), 3,
                    1e-9);
  }
}

// Every refusal is made before anything is written, and where the import
// refuses the same input, in its words.
TEST_F(DensityFromRaster, RefusalsAreTheImportsOwnAndLeaveNothing) {
  std::vector<double> negative = landscape_values();
  negative[40] = -0.5;
  make_landscape("negative.tif", negative);
  std::vector<point_feature> far = lon_lat_of(kSites);
  far[1].x += 1;
  make_points(at("far.gpkg"), "GPKG", 4326, far);
  ASSERT_EQ(gis({"-raster", "land.tif", "-points", "sites.gpkg", "-matrix", "m.txt",
                 "-original_coordinate", "s.txt"})
                .exit_status,
            0);
  const std::vector<std::string> before = listing();

  struct option_case {
    std::vector<std::string> args;
    std::string message;
  };
  const option_case option_errors[] = {
      {{"-matrix", "m.txt", "-raster", "land.tif", "-original_coordinate", "s.txt"},
       "flags -matrix and -raster are two ways to the landscape: give one"},
      {{"-raster", "land.tif", "-points", "sites.gpkg", "-original_coordinate", "s.txt"},
       "flags -points and -original_coordinate are two ways to the start positions: give one"},
      {{"-matrix", "m.txt", "-original_coordinate", "s.txt", "-band", "2"},
       "flag -band goes with -raster"},
      {{"-matrix", "m.txt", "-points", "sites.gpkg"}, "flag -points goes with -raster"},
      {{"-raster", "land.tif", "-points", "sites.gpkg", "-values", "slope"},
       "invalid value \"slope\" for flag -values: must be fitness or resistance"},
  };
  for (const option_case& test : option_errors) {
    std::vector<std::string> args = test.args;
    args.insert(args.end(), {"-out", "v.npy"});
    const program_result result = density(args);
    EXPECT_EQ(result.exit_status, 2) << test.message;
    EXPECT_THAT(result.err, HasSubstr(test.message + "\n"));
    EXPECT_EQ(listing(), before) << test.message;
  }
  const std::vector<std::string> tifs_without_raster[] = {
      {"-out", "v.tif"},
      {"-out", "v.npy", "-final", "f.TIFF"},
      {"-out", "v.npy", "-mortality", "dying.txt", "-deaths", "d.tif"}};
  for (const std::vector<std::string>& outputs : tifs_without_raster) {
    std::vector<std::string> args = {"-matrix", "m.txt", "-original_coordinate", "s.txt"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    const program_result result = density(args);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_THAT(result.err, HasSubstr("invalid value \"" + outputs.back() + "\" for flag " +
                                      outputs[outputs.size() - 2] +
                                      ": a GeoTIFF takes the grid of -raster, and there is none "
                                      "(write text or .npy)\n"));
    EXPECT_EQ(listing(), before);
  }

  // The input's faults: the fatal stop, in the import's words.
  struct input_case {
    std::string name;
    std::vector<std::string> raster;  // both programs' options
  };
  const input_case input_errors[] = {
      {"a band out of range", {"-raster", "land.tif", "-band", "3", "-points", "sites.gpkg"}},
      {"a refused value", {"-raster", "negative.tif", "-points", "sites.gpkg"}},
      {"a site outside", {"-raster", "land.tif", "-points", "far.gpkg"}},
      {"no raster", {"-raster", "none.tif", "-points", "sites.gpkg"}},
      {"no layer", {"-raster", "land.tif", "-points", "none.gpkg"}},
  };
  for (const input_case& test : input_errors) {
    SCOPED_TRACE(test.name);
    std::vector<std::string> import = test.raster;
    import.insert(import.end(), {"-matrix", "i.txt", "-original_coordinate", "i_s.txt"});
    const program_result imported = gis(import);
    ASSERT_EQ(imported.exit_status, 1);
    for (const char* out : {"v.npy", "v.tif"}) {
      std::vector<std::string> args = test.raster;
      args.insert(args.end(), {"-out", out});
      const program_result result = density(args);
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_EQ(fatal_text(result.err), fatal_text(imported.err));
      EXPECT_EQ(listing(), before);
    }
  }

  // More points than sites, refused as more points than a start file's
  // lines.
  const program_result from_file =
      density({"-matrix", "m.txt", "-original_coordinate", "s.txt", "-out", "v.npy"}, 4);
  const program_result from_layer =
      density({"-raster", "land.tif", "-points", "sites.gpkg", "-out", "v.npy"}, 4);
  EXPECT_EQ(fatal_text(from_file.err),
            "s.txt holds 3 start positions, but -num_of_point asks for 4");
  EXPECT_EQ(fatal_text(from_layer.err),
            "sites.gpkg holds 3 start positions, but -num_of_point asks for 4");
  EXPECT_EQ(from_layer.exit_status, from_file.exit_status);
  EXPECT_EQ(listing(), before);
}

// A GeoTIFF -out that cannot be written stops the run before the raster is
// read; one whose writing fails, or a run interrupted, leaves no file and
// no temporary one.
TEST_F(DensityFromRaster, FailedAndInterruptedRunsLeaveNoFile) {
  const std::vector<std::string> before = listing();
  const std::vector<std::string> raster = {"-raster", "land.tif", "-points", "sites.gpkg"};
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), raster.begin(), raster.end());
    return args;
  };
  // Either output's folder missing stops the run before the raster is
  // read, sampling or exact.
  struct unwritable_case {
    std::vector<std::string> outputs;
    bool exact;
    std::string message;
  };
  const unwritable_case unwritable[] = {
      {{"-out", "none/v.tif"}, false, "create none/v.tif: No such file or directory"},
      {{"-out", "v.tif", "-final", "none/f.tif"},
       false,
       "create none/f.tif: No such file or directory"},
      {{"-out", "none/e.tif", "-final", "k.tif"},
       true,
       "create none/e.tif: No such file or directory"},
      {{"-out", "e.tif", "-final", "none/k.npy"},
       true,
       "create none/k.npy: No such file or directory"},
  };
  for (const unwritable_case& test : unwritable) {
    SCOPED_TRACE(test.message);
    const program_result result =
        test.exact ? exact_density(with(test.outputs)) : density(with(test.outputs));
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(fatal_text(result.err), test.message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(listing(), before);
  }

  // A write that fails, of -out or of -final after a -out written whole
  // (its text is below the 1 KiB limit, the GeoTIFF is not), publishes
  // neither.
  const std::vector<std::string> too_large[] = {{"-out", "v.tif"},
                                                {"-out", "v.txt", "-final", "f.tif"}};
  for (const std::vector<std::string>& outputs : too_large) {
    SCOPED_TRACE(outputs.back());
    const program_result result = density(with(outputs), 3, "ulimit -f 1;");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_THAT(fatal_text(result.err), HasSubstr("write " + outputs.back() + ": "));
    EXPECT_EQ(listing(), before);
  }

  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "sampling");
    std::vector<std::string> args = {"--preserve-status", "-s", "INT", "0.5",
                                     RANDOM_MOVE_DENSITY_BINARY};
    args.insert(args.end(), raster.begin(), raster.end());
    // A GeoTIFF and a file of the other kind: the signal removes both.
    args.insert(args.end(),
                {"-num_of_point", "3", "-num_of_move", "0x7fff_ffff_ffff", "-shift_size", "10",
                 "-out", exact ? "e.npy" : "v.tif", "-final", exact ? "k.tif" : "f.npy"});
    if (exact) args.push_back("-exact");
    const program_result interrupted = run("/usr/bin/timeout", args);
    EXPECT_EQ(interrupted.exit_status, 128 + SIGINT);
    EXPECT_EQ(listing(), before);
  }
}

// GDAL is a module the program opens only for -raster: the program does
// not link it, runs without the module, and refuses -raster without it as
// an option error naming the missing file.
TEST_F(DensityFromRaster, WithoutItsModuleOnlyRasterIsRefused) {
  const program_result libraries = run("/usr/bin/ldd", {RANDOM_MOVE_DENSITY_BINARY});
  ASSERT_EQ(libraries.exit_status, 0) << libraries.err;
  EXPECT_THAT(libraries.out, Not(HasSubstr("libgdal")));

  ASSERT_EQ(gis({"-raster", "land.tif", "-points", "sites.gpkg", "-matrix", "m.txt",
                 "-original_coordinate", "s.txt"})
                .exit_status,
            0);
  std::filesystem::create_directory(at("alone"));
  const std::string program = at("alone/random_move_density");
  std::filesystem::copy_file(RANDOM_MOVE_DENSITY_BINARY, program);
  const program_result by_matrix =
      density({"-matrix", "m.txt", "-original_coordinate", "s.txt", "-out", "v.npy"});
  const program_result alone =
      run(program,
          {"-matrix", "m.txt", "-original_coordinate", "s.txt", "-out", "alone.npy",
           "-num_of_point", "3", "-num_of_move", "3000", "-shift_size", "1000", "-seed", "77"});
  ASSERT_EQ(alone.exit_status, 0) << alone.err;
  EXPECT_EQ(read("alone.npy"), read("v.npy"));

  const std::vector<std::string> before = listing();
  const program_result refused =
      run(program, {"-raster", "land.tif", "-points", "sites.gpkg", "-out", "v.tif"});
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_THAT(refused.err,
              HasSubstr("flag -raster needs GDAL, and this random_move_density cannot load its "
                        "GDAL module: " +
                        at("alone/random_move_density_gdal.so") + ": No such file (nor " +
                        at("alone") + "/../lib/random_move/random_move_density_gdal.so)\n"));
  EXPECT_EQ(listing(), before);
}

// Patches and chances of death on the map beside the raster: a patch raster
// on the landscape's grid (Int32, NoData), one on a finer grid shifted east
// (taken by nearest cell, its east column beyond the layer), polygons in
// longitude and latitude with an integer field, and chances of death as
// Float64 and Float32 rasters; and starts on cells that move.
class DensityWithGisLayers : public DensityFromRaster {
 protected:
  void SetUp() override {
    DensityFromRaster::SetUp();
    raster_spec patches = landscape_spec({});
    patches.type = GDT_Int32;
    patches.no_data = -1;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        // Blocks of 3 x 3 cells, every other one a patch; one NoData.
        const int block = r / 3 * 4 + c / 3;
        patches.values.push_back(block % 2 == 0 ? block + 1 : 0);
      }
    }
    patches.values[5] = -1;
    make_raster(at("patches.tif"), patches);
    raster_spec fine = patches;
    fine.rows = kRows * 3;
    fine.columns = kColumns * 3 - 3;
    fine.transform = {kUtm[0] + 10, 10, 0, kUtm[3], 0, -10};
    fine.values.clear();
    for (int r = 0; r < fine.rows; ++r) {
      for (int c = 0; c < fine.columns; ++c) fine.values.push_back(1 + (r / 4) * 3 + (c + 1) / 5);
    }
    make_raster(at("fine.tif"), fine);
    make_polygons(at("patches.gpkg"));

    raster_spec chances = landscape_spec({});
    chances.type = GDT_Float64;
    chances.no_data = -9999;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) chances.values.push_back(0.0003 * ((r * 5 + c * 3) % 7));
    }
    chances.values[12] = -9999;
    chances.values[13] = 1;  // certain death
    make_raster(at("chances.tif"), chances);
    chances.type = GDT_Float32;  // chances a float32 cannot hold exactly
    make_raster(at("chances32.tif"), chances);

    std::string starts;
    for (int k = 0; k < 40; ++k) {
      const int row = (k * 7) % kRows, column = (k * 5) % kColumns;
      if (is_no_data(row, column) || row * kColumns + column == 30) continue;
      starts += std::to_string(row) + " " + std::to_string(column) + "\n";
      ++starts_;
    }
    write_text_file(at("starts.txt"), starts);
  }

  // Two rectangles of cells in longitude and latitude, ids 4 and 9 in the
  // field id, and a field name of text.
  void make_polygons(const std::string& path) const {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRSpatialReference wgs84 = epsg_srs(4326);
    OGRLayer* layer = dataset->CreateLayer("patches", &wgs84, wkbPolygon, nullptr);
    OGRFieldDefn id("id", OFTInteger);
    OGRFieldDefn name("name", OFTString);
    layer->CreateField(&id);
    layer->CreateField(&name);
    OGRSpatialReference utm = epsg_srs(32633);
    std::unique_ptr<OGRCoordinateTransformation> to_degrees(
        OGRCreateCoordinateTransformation(&utm, &wgs84));
    const std::array<int, 5> rectangles[] = {{4, 1, 1, 5, 4}, {9, 4, 6, 8, 10}};
    for (const auto& [patch, top, left, bottom, right] : rectangles) {
      OGRLinearRing ring;
      const double corners[][2] = {{double(left), double(top)},
                                   {double(right), double(top)},
                                   {double(right), double(bottom)},
                                   {double(left), double(bottom)},
                                   {double(left), double(top)}};
      for (const auto& [column, row] : corners) {
        double x = kUtm[0] + column * kUtm[1], y = kUtm[3] + row * kUtm[5];
        to_degrees->Transform(1, &x, &y);
        ring.addPoint(x, y);
      }
      OGRPolygon polygon;
      polygon.addRing(&ring);
      OGRFeature feature(layer->GetLayerDefn());
      feature.SetField("id", patch);
      feature.SetField("name", ("patch " + std::to_string(patch)).c_str());
      feature.SetGeometry(&polygon);
      if (layer->CreateFeature(&feature) != OGRERR_NONE) throw std::runtime_error("polygon");
    }
  }

  // A walk of every start of starts.txt on `landscape` (the options that
  // name it and its layers), with the outputs each name, sampled with
  // -seed or exact.
  program_result study(std::vector<std::string> landscape, bool exact) const {
    landscape.insert(landscape.end(),
                     {"-original_coordinate", "starts.txt", "-num_of_point",
                      std::to_string(starts_), "-num_of_move", "2000", "-shift_size", "1000"});
    if (exact) {
      landscape.push_back("-exact");
    } else {
      landscape.insert(landscape.end(), {"-seed", "2026"});
    }
    return run(RANDOM_MOVE_DENSITY_BINARY, landscape);
  }

  // Standard output with the rate, which differs between runs, left out and
  // `from` named `to`.
  static std::string messages_naming(std::string out, const std::string& from,
                                     const std::string& to) {
    out = std::regex_replace(out, std::regex(", [^,]* (cell-)?moves/s"), ", R moves/s");
    for (std::size_t at = out.find(from); !from.empty() && at != std::string::npos;
         at = out.find(from, at + to.size())) {
      out.replace(at, from.size(), to);
    }
    return out;
  }

  int starts_ = 0;
};

// Each way to the layers on the map walks what the files import writes of
// them walk, byte for byte: visits, deaths, final counts and links when
// sampling; expected visits, deaths and survivors with -exact. The import's
// warnings come on standard error as the import gives them.
TEST_F(DensityWithGisLayers, GisLayersWalkWhatImportsFilesWalk) {
  struct layers_case {
    std::string name;
    std::vector<std::string> patches;  // -patches and -patch_field, or nothing
    std::string mortality;             // -mortality, or ""
    bool exact = false;
  };
  const layers_case cases[] = {
      {"a patch raster on the grid, chances of Float64",
       {"-patches", "patches.tif"},
       "chances.tif"},
      {"patches by nearest cell", {"-patches", "fine.tif"}, "chances32.tif"},
      {"polygons with their field", {"-patches", "patches.gpkg", "-patch_field", "id"}, ""},
      {"polygons, chances of Float32",
       {"-patches", "patches.gpkg", "-patch_field", "id"},
       "chances32.tif"},
      {"chances alone, exact", {}, "chances.tif", true},
      {"patches and chances, exact", {"-patches", "fine.tif"}, "chances32.tif", true},
  };
  // A patch file as the matrix reader reads it, beside a chance raster.
  ASSERT_EQ(gis({"-raster", "land.tif", "-matrix", "m.txt", "-patches", "patches.tif",
                 "-patches_out", "patch_file.txt"})
                .exit_status,
            0);
  for (const layers_case& test : cases) {
    SCOPED_TRACE(test.name);
    const bool with_patches = !test.patches.empty(), with_mortality = !test.mortality.empty();
    std::vector<std::string> import = {"-raster", "land.tif", "-matrix", "m.txt"};
    std::vector<std::string> files = {"-matrix", "m.txt"};
    std::vector<std::string> direct = {"-raster", "land.tif"};
    std::vector<std::string> outputs = {"-out", "v.npy", "-final", "f.npy", "-deaths", "d.npy"};
    if (with_patches) {
      import.insert(import.end(), test.patches.begin(), test.patches.end());
      import.insert(import.end(), {"-patches_out", "p.txt"});
      files.insert(files.end(), {"-patches", "p.txt"});
      direct.insert(direct.end(), test.patches.begin(), test.patches.end());
      if (!test.exact) outputs.insert(outputs.end(), {"-connectivity", "links.csv"});
    }
    if (with_mortality) {
      import.insert(import.end(), {"-mortality", test.mortality, "-mortality_out", "mo.txt"});
      files.insert(files.end(), {"-mortality", "mo.txt"});
      direct.insert(direct.end(), {"-mortality", test.mortality});
    }
    files.insert(files.end(), outputs.begin(), outputs.end());
    direct.insert(direct.end(), outputs.begin(), outputs.end());
    const program_result imported = gis(import);
    ASSERT_EQ(imported.exit_status, 0) << imported.err;
    const program_result from_files = study(files, test.exact);
    ASSERT_EQ(from_files.exit_status, 0) << from_files.err;
    std::vector<std::string> written;
    for (std::size_t i = 1; i < outputs.size(); i += 2) {
      std::filesystem::rename(at(outputs[i]), at("want_" + outputs[i]));
      written.push_back(outputs[i]);
    }
    const program_result from_map = study(direct, test.exact);
    ASSERT_EQ(from_map.exit_status, 0) << from_map.err;
    for (const std::string& name : written) {
      EXPECT_EQ(read(name), read("want_" + name)) << name;
    }
    // The study is one whose layers matter: links between patches, deaths.
    if (with_patches && !test.exact) {
      const std::string links = read("links.csv");
      EXPECT_GT(std::count(links.begin(), links.end(), '\n'), 3);
    }
    if (with_mortality) {
      const std::string all = std::to_string(starts_);
      EXPECT_THAT(from_map.out, Not(HasSubstr(": " + all + " of " + all + " points alive")));
    }
    EXPECT_EQ(from_map.err, imported.err + from_files.err);
    EXPECT_EQ(messages_naming(from_map.out, test.mortality, "mo.txt"),
              messages_naming(from_files.out, "", ""));
    if (with_mortality) {
      EXPECT_THAT(from_map.out, HasSubstr("-mortality " + test.mortality));
    }
  }
  // The warning of cells outside a layer, as the import's summary counts them.
  const program_result nearest =
      study({"-raster", "land.tif", "-patches", "fine.tif", "-out", "v.npy"}, false);
  ASSERT_EQ(nearest.exit_status, 0) << nearest.err;
  EXPECT_EQ(nearest.err, "warning: " + std::to_string(kRows) + " of " +
                             std::to_string(kRows * kColumns) +
                             " cells of land.tif have their centre outside fine.tif: no patch "
                             "there\n");

  // A matrix file stays a matrix file beside a raster, whatever its name,
  // and goes with a layer on the map.
  std::filesystem::copy_file(at("patch_file.txt"), at("patch_file.asc"));
  ASSERT_EQ(study({"-matrix", "m.txt", "-patches", "patch_file.txt", "-mortality", "mo.txt", "-out",
                   "want.npy", "-connectivity", "want.csv"},
                  false)
                .exit_status,
            0);
  const program_result mixed =
      study({"-raster", "land.tif", "-patches", "patch_file.asc", "-mortality", "chances32.tif",
             "-out", "mixed.npy", "-connectivity", "mixed.csv"},
            false);
  ASSERT_EQ(mixed.exit_status, 0) << mixed.err;
  EXPECT_EQ(read("mixed.npy"), read("want.npy"));
  EXPECT_EQ(read("mixed.csv"), read("want.csv"));
}

// A layer the import refuses is refused in its words, before the walk and
// with no output; the options of the layers are checked as option errors.
TEST_F(DensityWithGisLayers, LayerRefusalsAreTheImportsOwn) {
  raster_spec bad = landscape_spec({});
  bad.no_data.reset();
  bad.values.assign(kRows * kColumns, 0.5);
  bad.values[14] = 1.5;
  make_raster(at("high.tif"), bad);
  bad.values[14] = std::nan("");
  make_raster(at("nan.tif"), bad);
  bad.values.assign(kRows * kColumns, 2);
  bad.values[14] = 2.5;
  make_raster(at("half.tif"), bad);
  raster_spec bare = landscape_spec(landscape_values());
  bare.epsg = 0;  // no coordinate system to bring a layer's into
  make_raster(at("bare.tif"), bare);
  const std::vector<std::string> before = listing();

  struct refusal_case {
    std::string name;
    std::vector<std::string> import;   // the import's options after -raster R
    std::vector<std::string> density;  // the same layers for random_move_density
    std::string raster = "land.tif";
  };
  const refusal_case refusals[] = {
      {"a chance above 1",
       {"-mortality", "high.tif", "-mortality_out", "mo.txt"},
       {"-mortality", "high.tif"}},
      {"a chance NaN",
       {"-mortality", "nan.tif", "-mortality_out", "mo.txt"},
       {"-mortality", "nan.tif"}},
      {"a fractional id",
       {"-patches", "half.tif", "-patches_out", "p.txt"},
       {"-patches", "half.tif"}},
      {"a patch field missing",
       {"-patches", "patches.gpkg", "-patch_field", "ID_2", "-patches_out", "p.txt"},
       {"-patches", "patches.gpkg", "-patch_field", "ID_2"}},
      {"a field of text",
       {"-patches", "patches.gpkg", "-patch_field", "name", "-patches_out", "p.txt"},
       {"-patches", "patches.gpkg", "-patch_field", "name"}},
      {"polygons without their field",
       {"-patches", "patches.gpkg", "-patches_out", "p.txt"},
       {"-patches", "patches.gpkg"}},
      {"a layer raster that cannot be placed",
       {"-patches", "patches.tif", "-patches_out", "p.txt"},
       {"-patches", "patches.tif"},
       "bare.tif"},
      {"chances that cannot be placed",
       {"-mortality", "chances.tif", "-mortality_out", "mo.txt"},
       {"-mortality", "chances.tif"},
       "bare.tif"},
      {"no such layer",
       {"-patches", "none.gpkg", "-patch_field", "id", "-patches_out", "p.txt"},
       {"-patches", "none.gpkg", "-patch_field", "id"}},
  };
  for (const refusal_case& test : refusals) {
    SCOPED_TRACE(test.name);
    std::vector<std::string> import = {"-raster", test.raster};
    import.insert(import.end(), test.import.begin(), test.import.end());
    const program_result imported = gis(import);
    ASSERT_EQ(imported.exit_status, 1) << imported.err;
    for (const bool exact : {false, true}) {
      // A GeoTIFF output, begun before the layers are read, is withdrawn.
      std::vector<std::string> args = {"-raster", test.raster, "-out", exact ? "v.npy" : "v.tif"};
      args.insert(args.end(), test.density.begin(), test.density.end());
      const program_result result = study(args, exact);
      EXPECT_EQ(result.exit_status, 1) << result.err;
      EXPECT_EQ(fatal_text(result.err), fatal_text(imported.err));
      EXPECT_EQ(listing(), before);
    }
  }

  // Without -raster a GIS layer has no grid to be read onto.
  ASSERT_EQ(gis({"-raster", "land.tif", "-matrix", "m.txt"}).exit_status, 0);
  const std::vector<std::string> with_matrix = listing();
  const program_result gis_without_raster =
      study({"-matrix", "m.txt", "-mortality", "chances.tif", "-out", "v.npy"}, false);
  EXPECT_EQ(gis_without_raster.exit_status, 1);
  EXPECT_EQ(fatal_text(gis_without_raster.err),
            "chances.tif is a GIS layer, not a mortality file: -mortality takes one with "
            "-raster, onto the landscape raster's grid (or random_move_gis import -mortality "
            "writes a mortality file of it)");
  EXPECT_EQ(listing(), with_matrix);

  const std::pair<std::vector<std::string>, std::string> option_errors[] = {
      {{"-matrix", "m.txt", "-patches", "patches.gpkg", "-patch_field", "id"},
       "flag -patch_field goes with -raster"},
      {{"-raster", "land.tif", "-patch_field", "id"}, "flag -patch_field goes with -patches"},
      {{"-raster", "land.tif", "-patches", "patches.gpkg", "-patch_field", ""},
       "invalid value \"\" for flag -patch_field: it needs a field's name"},
  };
  for (const auto& [options, message] : option_errors) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-out", "v.npy"});
    const program_result result = study(args, false);
    EXPECT_EQ(result.exit_status, 2) << message;
    EXPECT_THAT(result.err, HasSubstr(message + "\n"));
    EXPECT_EQ(listing(), with_matrix) << message;
  }
}

#ifdef RANDOM_MOVE_DENSITY_MPI_BINARY
// The MPI twin's rank 0 reads the raster and writes the files that one
// process writes, -final's summed over the ranks, on any number of ranks
// and nodes, sampling or exact (with -mortality and -deaths too).
TEST_F(DensityFromRaster, TheMpiTwinWritesWhatOneProcessWrites) {
  const std::string missing = mpirun_missing();
  if (!missing.empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  // Sampling, and -exact: propagated in bands over the ranks, written as
  // text as the bands arrive, or as GeoTIFFs once gathered on rank 0; and
  // -exact with deaths.
  for (const int mode : {0, 1, 2}) {
    const bool exact = mode > 0, dying = mode == 2;
    SCOPED_TRACE(exact ? (dying ? "exact with deaths" : "exact") : "sampling");
    std::vector<std::string> args = {"-raster",       "land.tif", "-points",      "sites.gpkg",
                                     "-num_of_point", "3",        "-num_of_move", "3000",
                                     "-shift_size",   "1000"};
    if (exact) {
      args.push_back("-exact");
      if (dying) args.insert(args.end(), {"-mortality", "dying.txt"});
    } else {
      args.insert(args.end(), {"-seed", "77"});
    }
    const char* const forms[] = {"tif", exact ? "txt" : "npy"};
    std::string survivors;  // one process's line of the points alive
    for (const char* form : forms) {
      std::vector<std::string> single = args;
      single.insert(single.end(), {"-out", std::string("one.") + form, "-final",
                                   std::string("one_final.") + form});
      if (dying) single.insert(single.end(), {"-deaths", std::string("one_deaths.") + form});
      const program_result alone = run(RANDOM_MOVE_DENSITY_BINARY, single);
      ASSERT_EQ(alone.exit_status, 0);
      survivors = alone.out.substr(std::min(alone.out.rfind("-mortality"), alone.out.size()));
    }
    const int layouts[][2] = {{2, 0}, {3, 2}};
    for (const auto& [ranks, per_node] : layouts) {
      SCOPED_TRACE(std::to_string(ranks) + " ranks, " + std::to_string(per_node) + " a node");
      for (const char* form : forms) {
        std::vector<std::string> mpi = args;
        mpi.insert(mpi.end(), {"-out", std::string("many.") + form, "-final",
                               std::string("many_final.") + form});
        if (dying) mpi.insert(mpi.end(), {"-deaths", std::string("many_deaths.") + form});
        const program_result result =
            run_mpi_job({folder_.path(), RANDOM_MOVE_DENSITY_MPI_BINARY, ranks, per_node, ""}, mpi);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(read(std::string("many.") + form), read(std::string("one.") + form));
        EXPECT_EQ(read(std::string("many_final.") + form), read(std::string("one_final.") + form));
        if (dying) {
          EXPECT_EQ(read(std::string("many_deaths.") + form),
                    read(std::string("one_deaths.") + form));
          ASSERT_NE(result.out.rfind("-mortality dying.txt: "), std::string::npos);
          EXPECT_EQ(result.out.substr(result.out.rfind("-mortality")), survivors);
        }
      }
    }
  }
}

// Rank 0 reads the layers on the map as it reads the raster and hands them
// on: the files of any number of ranks and nodes are one process's.
TEST_F(DensityWithGisLayers, TheMpiTwinReadsTheLayersOnRankZero) {
  SKIP_UNLESS_EMPTY_OR_FAIL_IN_CI(mpirun_missing());
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "sampling");
    std::vector<std::string> args = {"-raster",      "land.tif", "-patches",   "patches.gpkg",
                                     "-patch_field", "id",       "-mortality", "chances32.tif",
                                     "-out",         "v.npy",    "-deaths",    "d.tif",
                                     "-final",       "f.npy"};
    if (!exact) args.insert(args.end(), {"-connectivity", "links.csv"});
    const program_result one = study(args, exact);
    ASSERT_EQ(one.exit_status, 0) << one.err;
    const std::vector<std::string> written = {"v.npy", "d.tif", "f.npy", "links.csv"};
    for (const std::string& name : written) {
      if (!exact || name != "links.csv") std::filesystem::rename(at(name), at("one_" + name));
    }
    args.insert(args.end(),
                {"-original_coordinate", "starts.txt", "-num_of_point", std::to_string(starts_),
                 "-num_of_move", "2000", "-shift_size", "1000"});
    if (exact) {
      args.push_back("-exact");
    } else {
      args.insert(args.end(), {"-seed", "2026"});
    }
    const int layouts[][2] = {{2, 0}, {3, 2}};
    for (const auto& [ranks, per_node] : layouts) {
      SCOPED_TRACE(std::to_string(ranks) + " ranks, " + std::to_string(per_node) + " a node");
      const program_result many =
          run_mpi_job({folder_.path(), RANDOM_MOVE_DENSITY_MPI_BINARY, ranks, per_node, ""}, args);
      ASSERT_EQ(many.exit_status, 0) << many.err;
      EXPECT_EQ(many.err, one.err);
      for (const std::string& name : written) {
        if (!exact || name != "links.csv") {
          EXPECT_EQ(read(name), read("one_" + name)) << name;
        }
      }
    }
  }
}
#endif

}  // namespace
