#include "georef/gdal/typed_band.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "georef/gdal/gdal_fixtures.h"
#include "georef/gdal/gdal_session.h"

namespace {

// The band framed both ways: as float64 by read_framed_band and in its own
// type by read_typed_framed_band.
class TypedBands : public ::testing::Test {
 protected:
  void SetUp() override { start_gdal(); }

  void read_both(const raster_spec& spec, int64_t threads, value_meaning meaning) {
    const std::string path = folder_.at("r.tif");
    make_raster(path, spec);
    ASSERT_TRUE(open_raster(path, &raster_).is_ok());
    band_reader doubles, typed;
    ASSERT_TRUE(doubles.open(raster_, 1, meaning).is_ok());
    framed_.assign(std::size_t((spec.rows + 2) * (spec.columns + 2)), 0);
    double_status_ = read_framed_band(doubles, threads, framed_.data(), &found_);
    ASSERT_TRUE(typed.open(raster_, 1, meaning).is_ok());
    typed_status_ = read_typed_framed_band(typed, threads, &typed_);
  }

  scratch_folder folder_;
  raster_file raster_;
  std::vector<double> framed_;
  framed_band found_;
  typed_framed_band typed_;
  Status double_status_ = Status::ok(), typed_status_ = Status::ok();
};

// Values of every stored type, NoData among them and a NaN where the type
// has one: the typed grid holds the float64 grid's values, cell for cell.
TEST_F(TypedBands, HoldTheFloat64FramingsValuesInTheirOwnType) {
  struct type_case {
    GDALDataType stored;
    fitness_type kept;
    double no_data;
    double large;  // a value near the type's top
  };
  const type_case cases[] = {
      {GDT_Float32, fitness_type::f32, -9999, 16777215.0},
      {GDT_Float64, fitness_type::f64, -1, 1e300},
      {GDT_Int16, fitness_type::i16, -32768, 32767},
      {GDT_UInt16, fitness_type::u16, 65535, 65534},
      {GDT_Int32, fitness_type::i32, -1, 2147483647},
      {GDT_UInt32, fitness_type::u32, 0, 4294967295.0},
      {GDT_Byte, fitness_type::u8, 255, 254},
  };
  for (const type_case& c : cases) {
    SCOPED_TRACE(GDALGetDataTypeName(c.stored));
    raster_spec spec;
    spec.rows = 33;
    spec.columns = 7;
    spec.type = c.stored;
    spec.no_data = c.no_data;
    for (int i = 0; i < spec.rows * spec.columns; ++i) spec.values.push_back(1 + i % 200);
    spec.values[4] = spec.values[100] = c.no_data;
    spec.values[5] = c.large;
    spec.values[6] = 0;
    const bool floats = c.stored == GDT_Float32 || c.stored == GDT_Float64;
    if (floats) spec.values[8] = NAN;
    read_both(spec, 4, value_meaning::kFitness);
    ASSERT_TRUE(double_status_.is_ok()) << double_status_.message();
    ASSERT_TRUE(typed_status_.is_ok()) << typed_status_.message();
    EXPECT_EQ(typed_.type, c.kept);
    EXPECT_EQ(typed_.rows, 35);
    EXPECT_EQ(typed_.columns, 9);
    EXPECT_EQ(typed_.no_data, found_.no_data);
    EXPECT_EQ(typed_.no_data, c.stored == GDT_UInt32 ? 2 + 1 : 2);  // UInt32's NoData is 0
    for (std::size_t i = 0; i < framed_.size(); ++i) {
      ASSERT_EQ(value_at(typed_.view(), int64_t(i)), framed_[i]) << i;
    }
    // No value: the NoData cells and the NaN.
    for (int64_t row = 0; row < spec.rows; ++row) {
      for (int64_t column = 0; column < spec.columns; ++column) {
        const int64_t i = row * spec.columns + column;
        const bool none = spec.values[std::size_t(i)] == c.no_data || (floats && i == 8);
        EXPECT_EQ(typed_.no_value.is_no_data(row, column), none) << i;
      }
    }
  }
}

// A band that is scaled, or read as a resistance, holds values of no type
// but float64: it is kept as float64, with the float64 framing's values.
TEST_F(TypedBands, KeepScaledBandsAndResistancesAsFloat64) {
  raster_spec spec;
  spec.rows = 3;
  spec.columns = 4;
  spec.type = GDT_Int16;
  for (int i = 0; i < 12; ++i) spec.values.push_back(1 + i);
  for (const bool scaled : {true, false}) {
    raster_spec one = spec;
    if (scaled) one.scale = 0.25;
    read_both(one, 2, scaled ? value_meaning::kFitness : value_meaning::kResistance);
    ASSERT_TRUE(typed_status_.is_ok());
    EXPECT_EQ(typed_.type, fitness_type::f64);
    EXPECT_TRUE(typed_.no_value.empty());
    for (std::size_t i = 0; i < framed_.size(); ++i) {
      EXPECT_EQ(value_at(typed_.view(), int64_t(i)), framed_[i]) << i;
    }
  }
}

// The first refused value in row order is the one reported, in the float64
// framing's words, however the rows are shared among threads.
TEST_F(TypedBands, RefuseTheFirstValueInRowOrderAsTheFloat64FramingDoes) {
  raster_spec spec;
  spec.rows = 40;
  spec.columns = 3;
  spec.type = GDT_Float32;
  for (int i = 0; i < 120; ++i) spec.values.push_back(1 + i);
  spec.values[30 * 3 + 1] = -2;
  spec.values[35 * 3 + 0] = INFINITY;
  for (const int64_t threads : {1, 4, 16}) {
    read_both(spec, threads, value_meaning::kFitness);
    EXPECT_THAT(typed_status_.message(),
                ::testing::HasSubstr("band 1 row 30 column 1 (map 500045, 4649085): value -2 is "
                                     "refused: a fitness must not be negative"));
    EXPECT_EQ(typed_status_.message(), double_status_.message()) << threads;
  }
}

}  // namespace
