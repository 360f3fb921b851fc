// The counts are converted a band of rows at a time, so the raster's cells
// never need a second full copy, except for a format that GDAL can only
// write as a copy of a whole dataset (the ESRI ASCII grid).
#include "gis/density_raster.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "georef/gdal/gdal_session.h"
#include "gis/formats.h"
#include "gis/srs_check.h"

namespace {

// Rows converted and written at a time.
constexpr int64_t kRowsPerWrite = 256;

GDALDriver* driver_named(const char* name) { return GetGDALDriverManager()->GetDriverByName(name); }

// The largest count inside the frame, which decides the type of the cells.
uint64_t largest_inside(const visit_density& density) {
  uint64_t largest = 0;
  const int64_t columns = density.shape.columns;
  for (int64_t row = 1; row + 1 < density.shape.rows; ++row) {
    const uint64_t* first = density.counts.data() + row * columns + 1;
    largest = std::max(largest, *std::max_element(first, first + columns - 2));
  }
  return largest;
}

// The cells inside the frame of `cells` (shape's cells, row by row), as
// Cell, a band of rows at a time.
template <class Cell, class From>
CPLErr write_rows(GDALRasterBand* band, const From* cells, grid_shape shape, GDALDataType type) {
  const int64_t rows = shape.rows - 2;
  const int64_t columns = shape.columns - 2;
  std::vector<Cell> buffer;
  for (int64_t first = 0; first < rows; first += kRowsPerWrite) {
    const int64_t count = std::min(kRowsPerWrite, rows - first);
    buffer.resize(std::size_t(count * columns));
    Cell* out = buffer.data();
    for (int64_t row = first; row < first + count; ++row) {
      const From* in = cells + (row + 1) * shape.columns + 1;
      for (int64_t column = 0; column < columns; ++column) *out++ = Cell(in[column]);
    }
    const CPLErr written =
        band->RasterIO(GF_Write, 0, int(first), int(columns), int(count), buffer.data(),
                       int(columns), int(count), type, 0, 0, nullptr);
    if (written != CE_None) return written;
  }
  return CE_None;
}

// The largest count each type of cell holds exactly.
constexpr uint64_t kLargestInt32 = INT32_MAX;
constexpr uint64_t kLargestDouble = uint64_t{1} << 53;

}  // namespace

uint64_t on_frame(const visit_density& density) {
  uint64_t inside = 0;
  const int64_t columns = density.shape.columns;
  for (int64_t row = 1; row + 1 < density.shape.rows; ++row) {
    const uint64_t* first = density.counts.data() + row * columns + 1;
    for (const uint64_t* count = first; count != first + columns - 2; ++count) inside += *count;
  }
  return density.total() - inside;
}

namespace {

// Writes the raster of `type` whose band write_band fills, in the format of
// `path`, with `raster`'s georeference.
template <class WriteBand>
Status write_raster(const raster_file& raster, const std::string& path, const output_format* format,
                    GDALDriver* driver, GDALDataType type, gdal_output* output,
                    const WriteBand& write_band) {
  const int rows = int(raster.grid.rows);
  const int columns = int(raster.grid.columns);
  std::string writing;
  Status placed = output->begin(path, &writing);
  if (!placed.is_ok()) return placed;
  CPLErrorReset();

  // A driver that cannot create a raster cell by cell gets a copy of one in
  // memory.
  const bool direct = driver->GetMetadataItem(GDAL_DCAP_CREATE) != nullptr;
  GDALDatasetUniquePtr in_memory;
  GDALDataset* target = nullptr;
  if (direct) {
    CPLStringList creation;
    if (std::string(format->driver) == "GTiff") {
      creation.SetNameValue("COMPRESS", "DEFLATE");
      creation.SetNameValue("TILED", "YES");
      creation.SetNameValue("BIGTIFF", "IF_SAFER");
      creation.SetNameValue("NUM_THREADS", "ALL_CPUS");
    }
    Status made =
        output->adopt(driver->Create(writing.c_str(), columns, rows, 1, type, creation.List()));
    if (!made.is_ok()) return made;
    target = output->dataset();
  } else {
    in_memory.reset(driver_named("MEM")->Create("", columns, rows, 1, type, nullptr));
    if (!in_memory)
      return Status::out_of_memory("cannot hold " + path + " in memory: " + gdal_reason("failed"));
    target = in_memory.get();
  }
  if (raster.has_transform)
    target->SetGeoTransform(const_cast<double*>(raster.grid.transform.data()));
  if (raster.srs != nullptr) target->SetSpatialRef(raster.srs);
  GDALRasterBand* band = target->GetRasterBand(1);
  if (write_band(band) != CE_None) return output->failure("", "failed");
  if (!direct) {
    Status made = output->adopt(
        driver->CreateCopy(writing.c_str(), in_memory.get(), FALSE, nullptr, nullptr, nullptr));
    if (!made.is_ok()) return made;
  }
  Status closed = output->close();
  return closed.is_ok()
             ? check_written_srs(raster, path, output->writing(), false, "density", ".tif")
             : closed;
}

}  // namespace

Status write_density_raster(const visit_density& density, const raster_file& raster,
                            const std::string& path, gdal_output* output, const char** type_name) {
  const output_format* format = format_for(path, density_formats());
  GDALDriver* driver = driver_named(format->driver);
  if (driver == nullptr)
    return Status::error(path + ": GDAL lacks the driver " + std::string(format->driver));
  // An ASCII grid reads back as Int32 only when every value is an integer
  // that fits; other formats hold UInt32, or doubles for larger counts.
  const bool ascii = std::string(format->driver) == "AAIGrid";
  const uint64_t largest = largest_inside(density);
  const uint64_t limit = ascii ? kLargestInt32 : kLargestDouble;
  if (largest > limit) {
    return Status::error(path + ": a cell of " + std::to_string(largest) + " visits is more than " +
                         (ascii ? "an ESRI ASCII grid, read as Int32," : "a Float64 cell") +
                         " holds exactly (" + std::to_string(limit) + ")" +
                         (ascii ? "; write the density as .tif" : ""));
  }
  const GDALDataType type = ascii ? GDT_Int32 : largest > UINT32_MAX ? GDT_Float64 : GDT_UInt32;
  *type_name = GDALGetDataTypeName(type);
  const uint64_t* counts = density.counts.data();
  return write_raster(raster, path, format, driver, type, output, [&](GDALRasterBand* band) {
    return type == GDT_UInt32  ? write_rows<uint32_t>(band, counts, density.shape, type)
           : type == GDT_Int32 ? write_rows<int32_t>(band, counts, density.shape, type)
                               : write_rows<double>(band, counts, density.shape, type);
  });
}

Status write_values_raster(const double* values, grid_shape shape, const raster_file& raster,
                           const std::string& path, gdal_output* output) {
  const output_format* format = format_for(path, density_formats());
  GDALDriver* driver = driver_named(format->driver);
  if (driver == nullptr)
    return Status::error(path + ": GDAL lacks the driver " + std::string(format->driver));
  return write_raster(raster, path, format, driver, GDT_Float64, output, [&](GDALRasterBand* band) {
    return write_rows<double>(band, values, shape, GDT_Float64);
  });
}
