// random_move_gis as a user runs it: rasters and layers made with GDAL's own
// API, imported, walked by random_move, exported, and read back with GDAL.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "base/parse_float.h"
#include "e2e/run_program.h"
#include "georef/gdal/gdal_fixtures.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

constexpr int kRows = 6;
constexpr int kColumns = 8;
constexpr double kNoData = -9999;
const std::array<double, 6> kUtm = {500000, 30, 0, 4650000, 0, -30};

// Values that Float32 cannot hold exactly, three NoData cells, and a zero.
std::vector<double> landscape_values() {
  std::vector<double> values;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) values.push_back(0.1 * (r + 1) + 0.013 * c);
  }
  values[3] = values[12] = values[40] = kNoData;
  values[20] = 0;
  return values;
}

std::map<std::pair<int, int>, int64_t> count_lines(const std::string& text) {
  std::map<std::pair<int, int>, int64_t> counts;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t comma = line.find(',');
    ++counts[{std::stoi(line.substr(0, comma)), std::stoi(line.substr(comma + 1))}];
  }
  return counts;
}

class Gis : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir(); }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  std::string at(const std::string& name) const { return dir_ + "/" + name; }

  program_run gis_run(std::vector<std::string> args) const {
    program_run run;
    run.binary = RANDOM_MOVE_GIS_BINARY;
    run.argv0 = "random_move_gis";
    run.working_directory = dir_;
    run.args = std::move(args);
    return run;
  }

  program_result gis(std::vector<std::string> args) {
    return run_program(gis_run(std::move(args)));
  }

  program_result walk(int points, int moves, const std::string& matrix, const std::string& starts) {
    program_run run;
    run.binary = RANDOM_MOVE_BINARY;
    run.working_directory = dir_;
    run.args = {"-num_of_point",
                std::to_string(points),
                "-num_of_move",
                std::to_string(moves),
                "-shift_size",
                "1000",
                "-matrix",
                matrix,
                "-original_coordinate",
                starts};
    return run_program(run);
  }

  // The files in the folder, hidden ones included: no temporary is left.
  std::vector<std::string> listing() const { return folder_listing(dir_); }

  void make_utm_landscape(const std::string& name) {
    raster_spec spec;
    spec.rows = kRows;
    spec.columns = kColumns;
    spec.transform = kUtm;
    spec.no_data = kNoData;
    spec.values = landscape_values();
    make_raster(at(name), spec);
  }

  // Longitude and latitude of the centres of UTM cells.
  std::vector<point_feature> lon_lat_of(const std::vector<std::pair<int, int>>& cells) {
    return lon_lat_of_cells(kUtm, cells);
  }

  std::string dir_;
};

TEST_F(Gis, RoundTripFromRasterThroughARunBackOntoTheMap) {
  make_utm_landscape("land.tif");
  const std::vector<std::pair<int, int>> sites = {{0, 0}, {2, 5}, {5, 7}};
  make_points(at("sites.gpkg"), "GPKG", 4326, lon_lat_of(sites));

  program_result imported = gis({"import", "-raster", "land.tif", "-matrix", "m.txt", "-points",
                                 "sites.gpkg", "-original_coordinate", "s.txt"});
  ASSERT_EQ(imported.exit_status, 0) << imported.err;
  EXPECT_EQ(imported.err, "");
  EXPECT_THAT(imported.out, HasSubstr("land.tif: 6 rows by 8 columns, band 1 of 1 (Float32)\n"));
  EXPECT_THAT(imported.out, HasSubstr("WGS 84 / UTM zone 33N (EPSG:32633)"));
  EXPECT_THAT(imported.out, HasSubstr("cell size: 30 by 30 metre\n"));
  EXPECT_THAT(imported.out, HasSubstr("NoData cells: 3 of 48"));
  EXPECT_THAT(imported.out, HasSubstr("(80 cells by 80 bytes)"));
  EXPECT_EQ(read_text_file(at("s.txt")), "0 0\n2 5\n5 7\n");

  // Every value is the double GDAL reads, NoData is 0, and the frame is 0.
  GDALDatasetUniquePtr source(GDALDataset::Open(at("land.tif").c_str(), GDAL_OF_RASTER));
  std::vector<double> cells(kRows * kColumns);
  ASSERT_EQ(source->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, kColumns, kRows, cells.data(),
                                               kColumns, kRows, GDT_Float64, 0, 0, nullptr),
            CE_None);
  std::istringstream matrix(read_text_file(at("m.txt")));
  std::string line;
  for (int row = -1; row <= kRows; ++row) {
    ASSERT_TRUE(std::getline(matrix, line)) << row;
    std::istringstream fields(line);
    std::string field;
    for (int column = -1; column <= kColumns; ++column) {
      ASSERT_TRUE(std::getline(fields, field, ' ')) << row << " " << column;
      double value = -1;
      ASSERT_EQ(parse_double(field, &value), NumError::kNone) << field;
      double expected = 0;
      if (row >= 0 && row < kRows && column >= 0 && column < kColumns) {
        expected = cells[std::size_t(row * kColumns + column)];
        if (expected == kNoData) expected = 0;
      }
      EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected))
          << "row " << row << " column " << column << ": " << field;
    }
    EXPECT_FALSE(std::getline(fields, field)) << "row " << row << " is too long";
  }
  EXPECT_FALSE(std::getline(matrix, line));

  ASSERT_EQ(walk(3, 300, "m.txt", "s.txt").exit_status, 0);
  program_result exported = gis({"export", "-raster", "land.tif", "-original_coordinate", "s.txt",
                                 "-density", "d.tif", "-tracks", "t.gpkg"});
  ASSERT_EQ(exported.exit_status, 0) << exported.err;
  EXPECT_THAT(exported.out, HasSubstr("d.tif: 6 rows by 8 columns of visit counts (UInt32), 903 "
                                      "positions from 3 trajectory files\n"));
  EXPECT_THAT(exported.out, HasSubstr("t.gpkg: 3 tracks\n"));

  // The density lies on the landscape's grid and holds the trajectory lines
  // and the starts, counted here on their own.
  std::map<std::pair<int, int>, int64_t> expected;
  for (int k = 0; k < 3; ++k) {
    for (const auto& [cell, count] :
         count_lines(read_text_file(at("p" + std::to_string(k) + ".txt")))) {
      expected[cell] += count;
    }
    ++expected[sites[std::size_t(k)]];
  }
  GDALDatasetUniquePtr density(GDALDataset::Open(at("d.tif").c_str(), GDAL_OF_RASTER));
  ASSERT_TRUE(density);
  EXPECT_EQ(density->GetRasterXSize(), kColumns);
  EXPECT_EQ(density->GetRasterYSize(), kRows);
  std::array<double, 6> transform{};
  ASSERT_EQ(density->GetGeoTransform(transform.data()), CE_None);
  EXPECT_EQ(transform, kUtm);
  ASSERT_NE(density->GetSpatialRef(), nullptr);
  EXPECT_TRUE(density->GetSpatialRef()->IsSame(source->GetSpatialRef()));
  GDALRasterBand* band = density->GetRasterBand(1);
  EXPECT_EQ(band->GetRasterDataType(), GDT_UInt32);
  std::vector<double> counts(kRows * kColumns);
  ASSERT_EQ(band->RasterIO(GF_Read, 0, 0, kColumns, kRows, counts.data(), kColumns, kRows,
                           GDT_Float64, 0, 0, nullptr),
            CE_None);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const auto found = expected.find({row, column});
      EXPECT_EQ(counts[std::size_t(row * kColumns + column)],
                found == expected.end() ? 0 : double(found->second))
          << row << " " << column;
    }
  }

  // One line per trajectory file: its start first, then a vertex per move.
  GDALDatasetUniquePtr tracks(GDALDataset::Open(at("t.gpkg").c_str(), GDAL_OF_VECTOR));
  ASSERT_TRUE(tracks);
  OGRLayer* layer = tracks->GetLayer(0);
  EXPECT_TRUE(layer->GetSpatialRef()->IsSame(source->GetSpatialRef()));
  ASSERT_EQ(layer->GetFeatureCount(), 3);
  int64_t point = 0;
  for (auto& feature : *layer) {
    EXPECT_EQ(feature->GetFieldAsInteger64("point"), point);
    EXPECT_EQ(feature->GetFieldAsInteger64("moves"), 300);
    const OGRLineString* line_string = feature->GetGeometryRef()->toLineString();
    ASSERT_EQ(line_string->getNumPoints(), 301);
    const auto [row, column] = sites[std::size_t(point)];
    EXPECT_EQ(line_string->getX(0), 500000 + (column + 0.5) * 30);
    EXPECT_EQ(line_string->getY(0), 4650000 - (row + 0.5) * 30);
    ++point;
  }
}

// random_move_density's visits, text or .npy, reach the map as the density
// raster, each interior count in its cell; a file of another grid, or
// -visits beside trajectory options, is refused and writes nothing.
TEST_F(Gis, VisitsOfTheDensityProgramBecomeTheDensityRaster) {
  make_utm_landscape("land.tif");
  ASSERT_EQ(gis({"import", "-raster", "land.tif", "-matrix", "m.txt"}).exit_status, 0);
  write_text_file(at("s.txt"), "0 0\n2 5\n5 7\n");
  program_run density;
  density.binary = RANDOM_MOVE_DENSITY_BINARY;
  density.working_directory = dir_;
  density.args = {"-num_of_point", "3",     "-num_of_move",         "200",   "-shift_size", "1000",
                  "-matrix",       "m.txt", "-original_coordinate", "s.txt", "-seed",       "9",
                  "-out",          "v.txt"};
  ASSERT_EQ(run_program(density).exit_status, 0);
  density.args.back() = "v.npy";
  ASSERT_EQ(run_program(density).exit_status, 0);
  std::istringstream text(read_text_file(at("v.txt")));
  std::vector<double> visits;
  for (double count = 0; text >> count;) visits.push_back(count);
  ASSERT_EQ(visits.size(), std::size_t((kRows + 2) * (kColumns + 2)));
  for (const char* file : {"v.txt", "v.npy"}) {
    const std::string out = std::string("d_") + (file[2] == 't' ? "t" : "n") + ".tif";
    const program_result exported =
        gis({"export", "-raster", "land.tif", "-visits", file, "-density", out});
    ASSERT_EQ(exported.exit_status, 0) << exported.err;
    EXPECT_EQ(
        exported.out,
        out + ": 6 rows by 8 columns of visit counts (UInt32), 603 visits from " + file + "\n");
    GDALDatasetUniquePtr raster(GDALDataset::Open(at(out).c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(raster);
    std::vector<double> counts(kRows * kColumns);
    ASSERT_EQ(raster->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, kColumns, kRows, counts.data(),
                                                 kColumns, kRows, GDT_Float64, 0, 0, nullptr),
              CE_None);
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        EXPECT_EQ(counts[std::size_t(row * kColumns + column)],
                  visits[std::size_t((row + 1) * (kColumns + 2) + column + 1)])
            << file << " " << row << " " << column;
      }
    }
  }
  write_text_file(at("small.txt"), "0 0 0\n0 4 0\n0 0 0\n");
  const std::vector<std::string> before = listing();
  const program_result other =
      gis({"export", "-raster", "land.tif", "-visits", "small.txt", "-density", "x.tif"});
  EXPECT_EQ(other.exit_status, 1);
  EXPECT_THAT(other.err, HasSubstr("small.txt: 3 rows by 3 columns, but land.tif with the zero "
                                   "frame around it has 8 by 10"));
  // Counts that add up past 64 bits, which no run writes.
  std::string crafted = read_text_file(at("v.txt"));
  crafted.replace(0, 1, "18446744073709551615");
  write_text_file(at("crafted.txt"), crafted);
  const program_result overflowing =
      gis({"export", "-raster", "land.tif", "-visits", "crafted.txt", "-density", "x.tif"});
  EXPECT_EQ(overflowing.exit_status, 1);
  EXPECT_THAT(overflowing.err, HasSubstr("crafted.txt: its counts add up to more than 2^64 - 1, "
                                         "which no run of random_move_density counts\n"));
  EXPECT_EQ(overflowing.out, "");
  ::unlink(at("crafted.txt").c_str());
  const program_result beside = gis({"export", "-raster", "land.tif", "-visits", "v.txt",
                                     "-density", "x.tif", "-tracks", "t.gpkg"});
  EXPECT_EQ(beside.exit_status, 2);
  EXPECT_THAT(beside.err, HasSubstr("flag -visits takes the place of the trajectory files"));
  EXPECT_EQ(listing(), before);
}

// The float64 files of random_move_density -exact, text or .npy, become a
// Float64 raster holding the very doubles inside the frame; values no run
// writes are refused.
TEST_F(Gis, ExactValuesOfTheDensityProgramBecomeAFloat64Raster) {
  make_utm_landscape("land.tif");
  ASSERT_EQ(gis({"import", "-raster", "land.tif", "-matrix", "m.txt"}).exit_status, 0);
  write_text_file(at("s.txt"), "0 0\n2 5\n5 7\n");
  program_run density;
  density.binary = RANDOM_MOVE_DENSITY_BINARY;
  density.working_directory = dir_;
  density.args = {"-num_of_point", "3",           "-num_of_move",
                  "200",           "-shift_size", "1000",
                  "-matrix",       "m.txt",       "-original_coordinate",
                  "s.txt",         "-exact",      "-out",
                  "e.npy",         "-final",      "f.txt"};
  ASSERT_EQ(run_program(density).exit_status, 0);
  const std::string npy = read_text_file(at("e.npy"));
  const std::size_t cells = std::size_t((kRows + 2) * (kColumns + 2));
  ASSERT_GE(npy.size(), cells * 8);
  std::vector<double> expected(cells);
  std::memcpy(expected.data(), npy.data() + npy.size() - cells * 8, cells * 8);
  std::vector<double> final_points;
  std::istringstream text(read_text_file(at("f.txt")));
  for (std::string field; text >> field;) {
    double value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value);
    final_points.push_back(value);
  }
  ASSERT_EQ(final_points.size(), cells);
  struct values_case {
    const char* file;
    const std::vector<double>* values;
    const char* summary;
  } cases[] = {{"e.npy", &expected,
                "d.tif: 6 rows by 8 columns of expected visits (Float64), 603 "
                "visits from e.npy\n"},
               {"f.txt", &final_points,
                "d.tif: 6 rows by 8 columns of expected visits (Float64), 3 visits from f.txt\n"}};
  for (const values_case& c : cases) {
    const program_result exported =
        gis({"export", "-raster", "land.tif", "-visits", c.file, "-density", "d.tif"});
    ASSERT_EQ(exported.exit_status, 0) << exported.err;
    EXPECT_EQ(exported.out, c.summary);
    GDALDatasetUniquePtr raster(GDALDataset::Open(at("d.tif").c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->GetRasterBand(1)->GetRasterDataType(), GDT_Float64);
    std::vector<double> read(kRows * kColumns);
    ASSERT_EQ(raster->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, kColumns, kRows, read.data(),
                                                 kColumns, kRows, GDT_Float64, 0, 0, nullptr),
              CE_None);
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        const double want = (*c.values)[std::size_t((row + 1) * (kColumns + 2) + column + 1)];
        EXPECT_EQ(std::bit_cast<uint64_t>(read[std::size_t(row * kColumns + column)]),
                  std::bit_cast<uint64_t>(want))
            << c.file << " " << row << " " << column;
      }
    }
  }
  std::string crafted = read_text_file(at("f.txt"));
  // Field 2 of line 2.
  const std::size_t field = crafted.find('\n') + 3;
  crafted.replace(field, crafted.find(' ', field) - field, "-0.5");
  write_text_file(at("crafted.txt"), crafted);
  const std::vector<std::string> before = listing();
  const program_result refused =
      gis({"export", "-raster", "land.tif", "-visits", "crafted.txt", "-density", "x.tif"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_THAT(refused.err, HasSubstr("crafted.txt: -0.5 in row 2, column 2 is no expected number "
                                     "of visits (those are finite and 0 or more)\n"));
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(listing(), before);
}

struct format_case {
  const char* name;
  const char* raster;  // the landscape's file name: its extension picks the driver
  std::array<double, 6> transform;
  const char* values;  // fitness or resistance
  const char* density;
  const char* tracks;
};

// Other input formats, a rotated grid placed from a CSV, resistance values,
// and every output format.
TEST_F(Gis, EveryFormatKeepsTheGrid) {
  const double c = 30 * std::cos(M_PI / 6), s = 30 * std::sin(M_PI / 6);
  const format_case cases[] = {
      {"ascii grid, resistance",
       "land.asc",
       {1000, 10, 0, 2000, 0, -10},
       "resistance",
       "d.asc",
       "t.shp"},
      {"rotated GeoTIFF",
       "land.tif",
       {500000, c, s, 4650000, s, -c},
       "fitness",
       "d.img",
       "t.geojson"},
      {"ERDAS Imagine", "land.img", {1000, 10, 0, 2000, 0, -10}, "fitness", "d.tif", "t.fgb"},
  };
  for (const format_case& test : cases) {
    SCOPED_TRACE(test.name);
    std::system(("rm -rf '" + dir_ + "'/*").c_str());
    const std::string raster_name = test.raster;
    raster_spec spec;
    spec.driver = raster_name.ends_with(".asc")   ? "AAIGrid"
                  : raster_name.ends_with(".img") ? "HFA"
                                                  : "GTiff";
    spec.rows = 3;
    spec.columns = 4;
    spec.transform = test.transform;
    spec.type = GDT_Float64;
    spec.values = {1, 2, 4, 8, 1, 2, 4, 8, 1, 2, 4, 8};
    make_raster(at(test.raster), spec);
    // Start sites at the centres of cells (1, 2) and (2, 0), as a CSV.
    const auto centre = [&](double row, double column) {
      const auto& t = test.transform;
      return std::to_string(t[0] + column * t[1] + row * t[2]) + "," +
             std::to_string(t[3] + column * t[4] + row * t[5]);
    };
    write_text_file(at("sites.csv"), "x,y\n" + centre(1.5, 2.5) + "\n" + centre(2.5, 0.5) + "\n");

    program_result imported =
        gis({"import", "-raster", test.raster, "-values", test.values, "-matrix", "m.txt",
             "-points", "sites.csv", "-original_coordinate", "s.txt"});
    ASSERT_EQ(imported.exit_status, 0) << imported.err;
    EXPECT_EQ(read_text_file(at("s.txt")), "1 2\n2 0\n");
    const std::string fitness_row =
        std::string(test.values) == "resistance" ? "0 1 0.5 0.25 0.125 0\n" : "0 1 2 4 8 0\n";
    EXPECT_EQ(read_text_file(at("m.txt")),
              "0 0 0 0 0 0\n" + fitness_row + fitness_row + fitness_row + "0 0 0 0 0 0\n");

    ASSERT_EQ(walk(2, 50, "m.txt", "s.txt").exit_status, 0);
    program_result exported = gis({"export", "-raster", test.raster, "-original_coordinate",
                                   "s.txt", "-density", test.density, "-tracks", test.tracks});
    ASSERT_EQ(exported.exit_status, 0) << exported.err;

    GDALDatasetUniquePtr density(GDALDataset::Open(at(test.density).c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(density);
    std::array<double, 6> transform{};
    ASSERT_EQ(density->GetGeoTransform(transform.data()), CE_None);
    for (int i = 0; i < 6; ++i)
      EXPECT_NEAR(transform[std::size_t(i)], test.transform[std::size_t(i)], 1e-9);
    std::vector<double> counts(12);
    ASSERT_EQ(density->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 4, 3, counts.data(), 4, 3,
                                                  GDT_Float64, 0, 0, nullptr),
              CE_None);
    double total = 0;
    for (double count : counts) total += count;
    EXPECT_EQ(total, 102);

    GDALDatasetUniquePtr tracks(GDALDataset::Open(at(test.tracks).c_str(), GDAL_OF_VECTOR));
    ASSERT_TRUE(tracks);
    OGRLayer* layer = tracks->GetLayer(0);
    ASSERT_EQ(layer->GetFeatureCount(), 2);
    OGRFeatureUniquePtr first(layer->GetNextFeature());
    const OGRLineString* line_string = first->GetGeometryRef()->toLineString();
    EXPECT_EQ(line_string->getNumPoints(), 51);
    const auto& t = test.transform;
    EXPECT_NEAR(line_string->getX(0), t[0] + 2.5 * t[1] + 1.5 * t[2], 1e-6);
    EXPECT_NEAR(line_string->getY(0), t[3] + 2.5 * t[4] + 1.5 * t[5], 1e-6);
    for (const std::string& name : listing()) EXPECT_THAT(name, ::testing::Not(HasSubstr(".tmp")));
  }
}

TEST_F(Gis, WarnsOfAStartThatWillNeverMove) {
  make_utm_landscape("land.tif");
  // Cell (0, 3) is NoData, cell (2, 4) holds 0.
  make_points(at("sites.geojson"), "GeoJSON", 32633,
              {{500000 + 3.5 * 30, 4650000 - 0.5 * 30},
               {500000 + 4.5 * 30, 4650000 - 2.5 * 30},
               {500000 + 0.5 * 30, 4650000 - 0.5 * 30}});
  program_result result = gis({"import", "-raster", "land.tif", "-matrix", "m.txt", "-points",
                               "sites.geojson", "-original_coordinate", "s.txt"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_THAT(result.err, MatchesRegex("warning: sites.geojson point 1 at 500105, 4649985 lies on "
                                       "row 0 column 3, whose fitness is 0: it will never move\n"
                                       "warning: sites.geojson point 2 at .* lies on row 2 column "
                                       "4, .*\n"));
  EXPECT_EQ(read_text_file(at("s.txt")), "0 3\n2 4\n0 0\n");
}

// -random_points draws start positions among the cells of positive
// fitness: the same seed gives the same file, another seed another, and
// without one the summary names the seed drawn, which repeats the draw.
TEST_F(Gis, DrawsRandomStartsRepeatablyBySeed) {
  make_utm_landscape("land.tif");
  const auto import = [&](const std::string& starts, std::vector<std::string> more) {
    std::vector<std::string> args = {"import", "-raster",        "land.tif", "-matrix",
                                     "m.txt",  "-random_points", "4000",     "-original_coordinate",
                                     starts};
    args.insert(args.end(), more.begin(), more.end());
    program_result result = gis(args);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return result;
  };
  const program_result seeded = import("a.txt", {"-seed", "0x2a"});
  EXPECT_THAT(seeded.out, HasSubstr("a.txt: 4000 start positions drawn at random among the cells "
                                    "of positive fitness, -seed 42\n"));
  import("b.txt", {"-seed", "42"});
  import("c.txt", {"-seed", "43"});
  const program_result unseeded = import("d.txt", {});
  const std::string a = read_text_file(at("a.txt"));
  EXPECT_EQ(read_text_file(at("b.txt")), a);
  EXPECT_NE(read_text_file(at("c.txt")), a);
  const std::size_t seed_at = unseeded.out.find("-seed ");
  ASSERT_NE(seed_at, std::string::npos) << unseeded.out;
  const std::string seed =
      unseeded.out.substr(seed_at + 6, unseeded.out.find('\n', seed_at) - seed_at - 6);
  import("e.txt", {"-seed", seed});
  EXPECT_EQ(read_text_file(at("e.txt")), read_text_file(at("d.txt")));

  // The law: only cells of positive fitness (not NoData, not the 0), each
  // about equally often: 44 cells, 4000 draws, within 6 standard deviations.
  std::map<std::pair<int, int>, int64_t> counts;
  std::istringstream lines(a);
  int row = 0, column = 0;
  while (lines >> row >> column) ++counts[{row, column}];
  const std::vector<double> values = landscape_values();
  int64_t total = 0;
  for (const auto& [cell, count] : counts) {
    ASSERT_TRUE(cell.first >= 0 && cell.first < kRows && cell.second >= 0 &&
                cell.second < kColumns);
    EXPECT_GT(values[std::size_t(cell.first * kColumns + cell.second)], 0);
    EXPECT_NEAR(double(count), 4000.0 / 44, 6 * std::sqrt(4000.0 / 44 * (43.0 / 44)));
    total += count;
  }
  EXPECT_EQ(total, 4000);
  EXPECT_EQ(counts.size(), 44u);
}

// Without the starts, a track holds the moves alone; a position on the zero
// frame is counted and reported but lies outside the density raster, and a
// file not named pK.txt has no point number.
TEST_F(Gis, FramePositionsAreCountedButNotWritten) {
  make_utm_landscape("land.tif");
  write_text_file(at("p0.txt"), "-1,-1\n0,0\n0,0\n");
  write_text_file(at("walk.txt"), "1,1\n6,8\n");
  program_result result = gis({"export", "-raster", "land.tif", "-density", "d.asc", "-tracks",
                               "t.geojson", "p0.txt", "walk.txt"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out,
            "d.asc: 6 rows by 8 columns of visit counts (Int32), 5 positions from 2 trajectory "
            "files\n2 positions on the zero frame lie outside the raster: counted, not written\n"
            "t.geojson: 2 tracks\n");
  GDALDatasetUniquePtr density(GDALDataset::Open(at("d.asc").c_str(), GDAL_OF_RASTER));
  ASSERT_TRUE(density);
  // Read back as integers, not as Float32, which rounds counts beyond 2^24.
  EXPECT_EQ(density->GetRasterBand(1)->GetRasterDataType(), GDT_Int32);
  std::vector<double> counts(kRows * kColumns);
  ASSERT_EQ(density->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, kColumns, kRows, counts.data(),
                                                kColumns, kRows, GDT_Float64, 0, 0, nullptr),
            CE_None);
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(counts[kColumns + 1], 1);
  EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0.0), 3);

  GDALDatasetUniquePtr tracks(GDALDataset::Open(at("t.geojson").c_str(), GDAL_OF_VECTOR));
  ASSERT_TRUE(tracks);
  OGRLayer* layer = tracks->GetLayer(0);
  OGRFeatureUniquePtr first(layer->GetNextFeature());
  EXPECT_EQ(first->GetFieldAsInteger64("point"), 0);
  EXPECT_EQ(first->GetFieldAsInteger64("moves"), 3);
  const OGRLineString* line_string = first->GetGeometryRef()->toLineString();
  ASSERT_EQ(line_string->getNumPoints(), 3);
  EXPECT_EQ(line_string->getX(0), 500000 - 15);  // the frame's corner, outside
  EXPECT_EQ(line_string->getY(0), 4650000 + 15);
  OGRFeatureUniquePtr second(layer->GetNextFeature());
  EXPECT_FALSE(second->IsFieldSetAndNotNull(second->GetFieldIndex("point")));
  EXPECT_EQ(second->GetFieldAsInteger64("moves"), 2);
}

struct error_case {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string message;  // a regular expression for standard error
};

// Every refusal stops before anything appears under an output's name, and
// leaves no temporary file either.
TEST_F(Gis, RefusalsNameTheCauseAndLeaveNoOutput) {
  make_utm_landscape("land.tif");
  raster_spec negative;
  negative.rows = 2;
  negative.columns = 2;
  negative.values = {1, 2, -0.5, 3};
  make_raster(at("negative.tif"), negative);
  raster_spec zero = negative;
  zero.values = {1, 0, 2, 3};
  make_raster(at("zero.tif"), zero);
  raster_spec empty = negative;
  empty.values = {0, 0, 0, 0};
  make_raster(at("empty.tif"), empty);
  make_points(at("far.gpkg"), "GPKG", 32633, {{500010, 4649990}, {400000, 4649990}});
  write_text_file(at("bad.csv"), "x,y\n500010,4649990\n500010,north\n");
  write_text_file(at("notraster.tif"), "plain text\n");
  write_text_file(at("p0.txt"), "0,0\n1,1\n");
  write_text_file(at("p1.txt"), "0,0\n9,9\n");
  write_text_file(at("p2.txt"), "0,0\nabc\n");
  write_text_file(at("neg.csv"), "x,y\n500015,4649985\n");
  raster_spec ascii = negative;
  ascii.driver = "AAIGrid";
  ascii.values = {1, 2, 3, 4};
  make_raster(at("land.asc"), ascii);
  // Turned by 30 degrees; the point lies half a cell left of column 0, in
  // the box on the map that holds the raster.
  raster_spec rotated = ascii;
  rotated.driver = "GTiff";
  rotated.rows = 3;
  rotated.columns = 4;
  rotated.values.assign(12, 1);
  const double c = 30 * std::cos(M_PI / 6), s = 30 * std::sin(M_PI / 6);
  rotated.transform = {500000, c, s, 4650000, s, -c};
  make_raster(at("rot.tif"), rotated);
  write_text_file(at("rot.csv"), "x,y\n" + std::to_string(500000 - 0.5 * c + 1.5 * s) + "," +
                                     std::to_string(4650000 - 0.5 * s - 1.5 * c) + "\n");
  const std::string inputs_before = read_text_file(at("land.tif")) +
                                    read_text_file(at("land.asc")) + read_text_file(at("bad.csv"));
  const std::string stamp = "[0-9/]{10} [0-9:]{8} ";
  const error_case cases[] = {
      {"no verb", {}, 2, "Usage of random_move_gis:\n.*import -raster.*export -raster.*"},
      {"unknown verb", {"plot"}, 2, "unknown verb \"plot\"\nUsage of random_move_gis:\n.*"},
      {"raster missing",
       {"import", "-matrix", "m.txt"},
       2,
       "flag is required: -raster\nUsage of random_move_gis import:\n.*"},
      {"bad meaning",
       {"import", "-raster", "land.tif", "-matrix", "m.txt", "-values", "cost"},
       2,
       "invalid value \"cost\" for flag -values: must be fitness or resistance\n.*"},
      {"points alone",
       {"import", "-raster", "land.tif", "-matrix", "m.txt", "-points", "far.gpkg"},
       2,
       "flags -points and -original_coordinate go together\n.*"},
      {"random points alone",
       {"import", "-raster", "land.tif", "-matrix", "m.txt", "-random_points", "3"},
       2,
       "flags -random_points and -original_coordinate go together\n.*"},
      {"random points and sites",
       {"import", "-raster", "land.tif", "-matrix", "m.txt", "-random_points", "3", "-points",
        "far.gpkg", "-original_coordinate", "s.txt"},
       2,
       "flags -points and -random_points are two ways to the start positions: give one\n.*"},
      {"no random points",
       {"import", "-raster", "land.tif", "-matrix", "m.txt", "-random_points", "0",
        "-original_coordinate", "s.txt"},
       2,
       "invalid value \"0\" for flag -random_points: must be at least 1\n.*"},
      {"a seed without random points",
       {"import", "-raster", "land.tif", "-matrix", "m.txt", "-seed", "3"},
       2,
       "flag -seed goes with -random_points\n.*"},
      {"a seed out of range",
       {"import", "-raster", "land.tif", "-matrix", "m.txt", "-random_points", "3", "-seed",
        "18446744073709551616", "-original_coordinate", "s.txt"},
       2,
       "invalid value \"18446744073709551616\" for flag -seed: value out of range\n.*"},
      {"random points on nothing to draw from",
       {"import", "-raster", "empty.tif", "-matrix", "m.txt", "-random_points", "3",
        "-original_coordinate", "s.txt"},
       1,
       stamp + "empty.tif: the landscape has no cell of positive fitness to draw starts from\n"},
      {"bad band value",
       {"import", "-raster", "land.tif", "-matrix", "m.txt", "-band", "x"},
       2,
       "invalid value \"x\" for flag -band: parse error\n.*"},
      {"an operand",
       {"import", "-raster", "land.tif", "-matrix", "m.txt", "extra"},
       2,
       "unexpected argument \"extra\"\n.*"},
      {"neither output",
       {"export", "-raster", "land.tif"},
       2,
       "at least one of -density and -tracks is required\nUsage of random_move_gis export:\n.*"},
      {"density format",
       {"export", "-raster", "land.tif", "-density", "d.png"},
       2,
       "invalid value \"d.png\" for flag -density: the extension must be .tif, .asc or .img\n.*"},
      {"tracks format",
       {"export", "-raster", "land.tif", "-tracks", "t.kml"},
       2,
       "invalid value \"t.kml\" for flag -tracks: the extension must be .gpkg, .shp, .geojson or "
       ".fgb\n.*"},
      {"no such raster",
       {"import", "-raster", "none.tif", "-matrix", "m.txt"},
       1,
       stamp + "cannot open none.tif as a raster: .*No such file or directory\n"},
      {"not a raster",
       {"import", "-raster", "notraster.tif", "-matrix", "m.txt"},
       1,
       stamp + "cannot open notraster.tif as a raster: .*not recognized.*\n"},
      {"band out of range",
       {"import", "-raster", "land.tif", "-matrix", "m.txt", "-band", "2"},
       1,
       stamp + "land.tif: band 2 is out of range: the raster has 1 band\n"},
      {"negative fitness",
       {"import", "-raster", "negative.tif", "-matrix", "m.txt"},
       1,
       stamp + "negative.tif band 1 row 1 column 0 \\(map 500015, 4649955\\): value -0.5 is "
               "refused: a fitness must not be negative\n"},
      {"zero resistance",
       {"import", "-raster", "zero.tif", "-values", "resistance", "-matrix", "m.txt"},
       1,
       stamp + "zero.tif band 1 row 0 column 1 \\(map 500045, 4649985\\): value 0 is refused: a "
               "resistance must be greater than 0\n"},
      {"point outside",
       {"import", "-raster", "land.tif", "-matrix", "m.txt", "-points", "far.gpkg",
        "-original_coordinate", "s.txt"},
       1,
       stamp + "far.gpkg point 2 \\(FID 2\\) at 400000, 4649990 lies outside land.tif, whose "
               "extent is x from 500000 to 500240 and y from 4649820 to 4650000\n"},
      {"CSV value",
       {"import", "-raster", "land.tif", "-matrix", "m.txt", "-points", "bad.csv",
        "-original_coordinate", "s.txt"},
       1,
       stamp + "bad.csv point 2: y \"north\" is not a number\n"},
      {"matrix cannot be created",
       {"import", "-raster", "land.tif", "-matrix", "no/m.txt"},
       1,
       stamp + "create no/m.txt: No such file or directory\n"},
      {"position off the grid",
       {"export", "-raster", "land.tif", "-density", "d.tif", "-tracks", "t.gpkg", "p0.txt",
        "p1.txt"},
       1,
       stamp + "p1.txt line 2: position \"9,9\" lies outside the grid, whose x runs from -1 to 6 "
               "and y from -1 to 8\n"},
      {"not a position",
       {"export", "-raster", "land.tif", "-tracks", "t.shp", "p0.txt", "p2.txt"},
       1,
       stamp + "p2.txt line 2: \"abc\" is not a position \"x,y\" of two decimal integers\n"},
      {"tracks cannot be created",
       {"export", "-raster", "land.tif", "-tracks", "no/t.gpkg", "p0.txt"},
       1,
       stamp + "create no/t.gpkg: No such file or directory\n"},
      {"density replaces the raster",
       {"export", "-raster", "land.tif", "-density", "land.tif", "p0.txt"},
       1,
       stamp + "-density land.tif is the same file as -raster land.tif: an output must not "
               "replace an input\n"},
      {"matrix replaces the raster",
       {"import", "-raster", "land.asc", "-matrix", "./land.asc"},
       1,
       stamp + "-matrix ./land.asc is the same file as -raster land.asc: an output must not "
               "replace an input\n"},
      {"starts replace the points",
       {"import", "-raster", "land.tif", "-matrix", "m.txt", "-points", "bad.csv",
        "-original_coordinate", "bad.csv"},
       1,
       stamp + "-original_coordinate bad.csv is the same file as -points bad.csv: an output "
               "must not replace an input\n"},
      {"point outside a rotated raster",
       {"import", "-raster", "rot.tif", "-matrix", "m.txt", "-points", "rot.csv",
        "-original_coordinate", "s.txt"},
       1,
       stamp + "rot.csv point 1 at [0-9.]+, [0-9.]+ lies outside rot.tif: it falls on column "
               "-0.5, row 1.5 of the raster's own grid, whose columns run from 0 to 4 and rows "
               "from 0 to 3\n"},
      {"density folder missing",
       {"export", "-raster", "land.tif", "-density", "no/d.tif", "p0.txt"},
       1,
       stamp + "create no/d.tif: No such file or directory\n"},
      // Every output is checked before the long part: the trajectories,
      // the visits, the band.
      {"density folder missing, found before the trajectories",
       {"export", "-raster", "land.tif", "-density", "no/d.tif", "p0.txt", "p1.txt"},
       1,
       stamp + "create no/d.tif: No such file or directory\n"},
      {"density folder missing, found before the visits",
       {"export", "-raster", "land.tif", "-visits", "none.npy", "-density", "no/d.tif"},
       1,
       stamp + "create no/d.tif: No such file or directory\n"},
      {"starts folder missing, found before the band",
       {"import", "-raster", "negative.tif", "-matrix", "m.txt", "-points", "neg.csv",
        "-original_coordinate", "no/s.txt"},
       1,
       stamp + "create no/s.txt: No such file or directory\n"},
      {"matrix on a full device",
       {"import", "-raster", "land.tif", "-matrix", "/dev/full"},
       1,
       stamp + "write /dev/full: No space left on device\n"},
      {"matrix on standard output",
       {"import", "-raster", "land.tif", "-matrix", "/dev/stdout"},
       1,
       stamp + "-matrix /dev/stdout is this program's standard output: an output needs a file "
               "of its own\n"},
  };
  const std::vector<std::string> before = listing();
  for (const error_case& test : cases) {
    program_result result = gis(test.args);
    EXPECT_EQ(result.exit_status, test.status) << test.name << "\n" << result.err;
    EXPECT_THAT(result.err, MatchesRegex(test.message)) << test.name;
    EXPECT_EQ(result.out, "") << test.name;
    EXPECT_EQ(listing(), before) << test.name;
  }
  EXPECT_EQ(read_text_file(at("land.tif")) + read_text_file(at("land.asc")) +
                read_text_file(at("bad.csv")),
            inputs_before);
}

// The matrix may go straight on through a pipe of its own (standard
// output carries the summary, and is refused as an output).
TEST_F(Gis, WritesTheMatrixToAPipe) {
  raster_spec spec;
  spec.rows = 1;
  spec.columns = 2;
  spec.values = {0.5, 2};
  make_raster(at("r.tif"), spec);
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  const int reader = ::open(at("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  program_result result = gis({"import", "-raster", "r.tif", "-matrix", "pipe"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  char text[256];
  const ssize_t length = ::read(reader, text, sizeof text);
  ::close(reader);
  ASSERT_GT(length, 0);
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), "0 0 0 0\n0 0.5 2 0\n0 0 0 0\n");
  EXPECT_THAT(result.out, HasSubstr("r.tif: 1 rows by 2 columns"));
  struct stat fifo;
  ASSERT_EQ(::lstat(at("pipe").c_str(), &fifo), 0);
  EXPECT_TRUE(S_ISFIFO(fifo.st_mode)) << "the pipe was replaced";
}

TEST_F(Gis, HelpAfterAVerbPrintsItsOptions) {
  for (const char* verb : {"import", "export"}) {
    program_result result = gis({verb, "-h"});
    EXPECT_EQ(result.exit_status, 0) << verb;
    EXPECT_THAT(result.err, HasSubstr(std::string("Usage of random_move_gis ") + verb + ":\n"));
    EXPECT_THAT(result.err, HasSubstr("  -raster string\n"));
  }
  program_result result = gis({"-h"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_THAT(result.err, HasSubstr("VERB -h"));
}

std::string shortest(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A band stored as integers with a scale and an offset holds
// stored * scale + offset, as GDAL defines it: that is the fitness.
TEST_F(Gis, AppliesTheBandsScaleAndOffset) {
  raster_spec spec;
  spec.rows = 1;
  spec.columns = 3;
  spec.type = GDT_Int16;
  spec.values = {405, 100, 250};
  spec.scale = 0.01;
  spec.offset = -1;
  make_raster(at("scaled.tif"), spec);
  program_result result = gis({"import", "-raster", "scaled.tif", "-matrix", "m.txt"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  volatile double scale = 0.01, offset = -1;  // computed at run time, as the program does
  EXPECT_EQ(read_text_file(at("m.txt")), "0 0 0 0 0\n0 " + shortest(405 * scale + offset) + " " +
                                             shortest(100 * scale + offset) + " " +
                                             shortest(250 * scale + offset) + " 0\n0 0 0 0 0\n");
  EXPECT_THAT(
      result.out,
      HasSubstr("values: the stored value times 0.01 plus -1, the band's scale and offset\n"));
}

// SIGINT, SIGTERM and SIGHUP while an output is being written remove every
// temporary file, side files included, and end the program by the signal.
// The test holds the program mid-run on a FIFO, and checks that the
// temporary files exist, so that a program that had finished cannot pass.
TEST_F(Gis, AnInterruptLeavesNoFileBehind) {
  make_utm_landscape("land.tif");
  std::string sites = "x,y\n";
  for (int i = 0; i < 2000; ++i) sites += "500015,4649985\n";
  write_text_file(at("sites.csv"), sites);
  ASSERT_EQ(::mkfifo(at("p0.txt").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(at("s.fifo").c_str(), 0644), 0);
  const std::vector<std::string> before = listing();
  const auto temporary_names = [&] {
    std::vector<std::string> names;
    for (const std::string& name : listing()) {
      if (name.find(".tmp") != std::string::npos) names.push_back(name);
    }
    return names;
  };
  const auto expect_ended_by = [&](const running_program& running, int signal_number) {
    ::kill(running.pid, signal_number);
    const program_result result = finish_program(running);
    EXPECT_EQ(result.signal, signal_number) << result.exit_status << " " << result.err;
    EXPECT_EQ(listing(), before);
  };
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};

  // Export waits for the rest of p0.txt with its track layer open.
  for (const char* tracks : {"t.gpkg", "t.shp", "t.geojson", "t.fgb"}) {
    for (const int signal_number : signals) {
      SCOPED_TRACE(std::string(tracks) + " signal " + std::to_string(signal_number));
      const running_program running = start_program(gis_run(
          {"export", "-raster", "land.tif", "-density", "d.tif", "-tracks", tracks, "p0.txt"}));
      const int feed = open_fifo_for_writing(at("p0.txt"), running);
      EXPECT_GE(feed, 0) << "the export ended before it read p0.txt";
      if (feed >= 0) {
        EXPECT_EQ(::write(feed, "0,0\n1,1\n", 8), 8);
      }
      // FlatGeobuf keeps its features in a file it unlinked at once, until
      // it writes the whole file at the end.
      if (std::string(tracks) != "t.fgb") {
        EXPECT_FALSE(temporary_names().empty()) << "no temporary file while writing";
      }
      expect_ended_by(running, signal_number);
      if (feed >= 0) ::close(feed);
    }
  }
  // Import is held writing its start positions into a full pipe, with the
  // matrix written under its temporary name.
  for (const int signal_number : signals) {
    SCOPED_TRACE("import, signal " + std::to_string(signal_number));
    const int reader = open_small_fifo_for_reading(at("s.fifo"));
    ASSERT_GE(reader, 0);
    const running_program running =
        start_program(gis_run({"import", "-raster", "land.tif", "-matrix", "m.txt", "-points",
                               "sites.csv", "-original_coordinate", "s.fifo"}));
    EXPECT_TRUE(read_first_byte(reader, running)) << "the import ended before its starts";
    EXPECT_THAT(temporary_names(),
                ::testing::ElementsAre(MatchesRegex("\\.m\\.[0-9]+-1\\.tmp\\.txt")));
    expect_ended_by(running, signal_number);
    ::close(reader);
  }
}

// A full disk or a file size limit while GeoJSON tracks are written: GDAL's
// GeoJSON driver reports no failed write, so it writes through a file of
// ours; the run fails with the system's reason and leaves neither the
// tracks nor the density.
class GisFullDisk : public Gis {
 protected:
  void TearDown() override {
    if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
    Gis::TearDown();
  }

  void make_long_run() {
    make_utm_landscape("land.tif");
    write_text_file(at("s.txt"), "0 0\n2 5\n5 7\n1 1\n");
    ASSERT_EQ(gis({"import", "-raster", "land.tif", "-matrix", "m.txt"}).exit_status, 0);
    ASSERT_EQ(walk(4, 40000, "m.txt", "s.txt").exit_status, 0);
  }

  void expect_refused(const std::string& folder, const std::string& prefix,
                      const std::string& reason) {
    program_run run = gis_run({"export", "-raster", dir_ + "/land.tif", "-density", "d.tif",
                               "-tracks", "t.geojson", dir_ + "/p0.txt", dir_ + "/p1.txt",
                               dir_ + "/p2.txt", dir_ + "/p3.txt"});
    run.working_directory = folder;
    run.shell_prefix = prefix;
    const program_result result = run_program(run);
    EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
    EXPECT_THAT(result.err, MatchesRegex("[0-9/]{10} [0-9:]{8} write t.geojson: " + reason + "\n"));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(folder_listing(folder), std::vector<std::string>{});
  }

  std::string mounted_;
};

TEST_F(GisFullDisk, AFileSizeLimitFailsTheGeoJsonTracks) {
  make_long_run();
  ASSERT_EQ(::mkdir(at("out").c_str(), 0755), 0);
  expect_refused(at("out"), "ulimit -f 2000;", "File too large");
}

TEST_F(GisFullDisk, AFullFileSystemFailsTheGeoJsonTracks) {
  make_long_run();
  ASSERT_EQ(::mkdir(at("small").c_str(), 0755), 0);
  if (::mount("tmpfs", at("small").c_str(), "tmpfs", 0, "size=3m") != 0) {
    if (std::getenv("CI") != nullptr) FAIL() << "CI must be able to mount a small tmpfs";
    GTEST_SKIP() << "a full disk under the GeoJSON tracks was not tested: it needs a small file "
                    "system of its own (a tmpfs), and only root may mount one";
  }
  mounted_ = at("small");
  expect_refused(mounted_, "", "No space left on device");
}

// A coordinate system with a seven-parameter datum shift and no EPSG code:
// a shapefile's .prj and an ASCII grid's drop the shift, and GeoJSON, which
// names only EPSG codes, reads back as WGS 84. Those outputs are refused,
// naming the change; the formats that carry it are written.
TEST_F(Gis, AFormatThatLosesTheCoordinateSystemIsRefused) {
  raster_spec spec;
  spec.rows = 2;
  spec.columns = 3;
  spec.transform = {3500000, 100, 0, 5500000, 0, -100};
  spec.srs =
      "+proj=tmerc +lat_0=0 +lon_0=9 +k=1 +x_0=3500000 +y_0=0 +ellps=bessel "
      "+towgs84=598.1,73.7,418.2,0.202,0.045,-2.455,6.7 +units=m +no_defs";
  spec.values.assign(6, 1);
  make_raster(at("gk.tif"), spec);
  write_text_file(at("p0.txt"), "0,0\n1,2\n");
  const std::vector<std::string> before = listing();
  const std::string shift =
      "its datum shift \\+towgs84=598.1,73.7,418.2,0.202,0.045,-2.455,6.7 "
      "would read back as none";
  const struct {
    const char* flag;
    const char* path;
    std::string refusal;  // a regular expression after "PATH cannot carry ...: "; empty: written
  } cases[] = {
      {"-tracks", "t.shp", shift + "; write the tracks as .gpkg"},
      {"-tracks", "t.geojson",
       "it would read back as \\+proj=longlat \\+datum=WGS84 .*; write the "
       "tracks as .gpkg"},
      {"-density", "d.asc", shift + "; write the density as .tif"},
      {"-tracks", "t.gpkg", ""},
      {"-tracks", "t.fgb", ""},
      {"-density", "d.tif", ""},
      {"-density", "d.img", ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.path);
    const program_result result =
        gis({"export", "-raster", "gk.tif", test.flag, test.path, "p0.txt"});
    if (test.refusal.empty()) {
      EXPECT_EQ(result.exit_status, 0) << result.err;
      continue;
    }
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_THAT(result.err, MatchesRegex("[0-9/]{10} [0-9:]{8} " + std::string(test.path) +
                                         " cannot carry the coordinate system of gk.tif exactly: " +
                                         test.refusal + "\n"));
    EXPECT_EQ(listing(), before);
  }
}

}  // namespace
