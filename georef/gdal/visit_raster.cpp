// The cells are fetched and converted a band of rows at a time, the height
// of the file's tiles, so that the output never needs a second copy of the
// grid and each tile is compressed once.
#include "georef/gdal/visit_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "georef/gdal/gdal_session.h"

namespace {

// Rows written at a time: one row of the file's tiles.
constexpr int64_t kRowsPerWrite = 256;

// The highest value of the type marks a cell with no value, so a count written as UInt32 must stay
// below it.
constexpr uint64_t kUInt32NoData = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kUInt64NoData = std::numeric_limits<uint64_t>::max();

// The largest value inside the frame, which decides the type of the cells.
uint64_t largest_inside(const cell_pieces<uint64_t>& cells, int64_t rows, int64_t columns) {
  std::vector<uint64_t> row(static_cast<std::size_t>(columns));
  uint64_t largest = 0;
  for (int64_t r = 0; r < rows; ++r) {
    // The index skips the frame: with 3 columns the framed grid is 5 wide, so row 0 starts at 1 *
    // 5 + 1 = 6 and row 1 at 2 * 5 + 1 = 11.
    cells((r + 1) * (columns + 2) + 1, columns, row.data());
    for (const uint64_t count : row) largest = std::max(largest, count);
  }
  return largest;
}

// Writes the rows as `Out` cells, `no_data_value` in the NoData cells.
template <class Out, class Cell>
CPLErr write_rows(GDALRasterBand* band, const cell_pieces<Cell>& cells, int64_t rows,
                  int64_t columns, const no_data_cells& no_data, Out no_data_value,
                  GDALDataType type) {
  std::vector<Cell> row(static_cast<std::size_t>(columns));
  std::vector<Out> buffer;
  for (int64_t first = 0; first < rows; first += kRowsPerWrite) {
    // The last band may be shorter: 600 rows are written as 256, 256 and 88.
    const int64_t count = std::min(kRowsPerWrite, rows - first);
    buffer.resize(static_cast<std::size_t>(count * columns));
    Out* out = buffer.data();
    for (int64_t r = first; r < first + count; ++r) {
      cells((r + 1) * (columns + 2) + 1, columns, row.data());
      for (int64_t c = 0; c < columns; ++c) {
        *out++ = no_data.is_no_data(r, c) ? no_data_value
                                          : static_cast<Out>(row[static_cast<std::size_t>(c)]);
      }
    }
    const CPLErr written = band->RasterIO(
        GF_Write, 0, static_cast<int>(first), static_cast<int>(columns), static_cast<int>(count),
        buffer.data(), static_cast<int>(columns), static_cast<int>(count), type, 0, 0, nullptr);
    // Stops at the first failed band; the rows before it have already been handed to GDAL, so the
    // caller must treat the output as failed.
    if (written != CE_None) return written;
  }
  return CE_None;
}

// The comparison is strict: a largest count of 4294967294 still fits UInt32, but 4294967295 would
// read as NoData there and moves the raster to UInt64. This costs a full pass over the cells
// before the writing pass, so `cells` must give the same values both times.
GDALDataType cell_type(const cell_pieces<uint64_t>& cells, int64_t rows, int64_t columns) {
  return largest_inside(cells, rows, columns) < kUInt32NoData ? GDT_UInt32 : GDT_UInt64;
}
// Doubles need no scan, as their type does not depend on the values.
GDALDataType cell_type(const cell_pieces<double>&, int64_t, int64_t) { return GDT_Float64; }

// Settles the cell type first, because the file is created with it, then sets the georeference and
// the NoData value, and writes the cells last. begin_visit_raster must have succeeded on `output`
// before: it checks that the GTiff driver exists, which is not tested again, and it begins the
// output whose writing() path is used.
template <class Cell>
Status write_cells(const cell_pieces<Cell>& cells, const raster_file& raster,
                   const no_data_cells& no_data, gdal_output* output, const char** type_name) {
  const int64_t rows = raster.grid.rows;
  const int64_t columns = raster.grid.columns;
  const GDALDataType type = cell_type(cells, rows, columns);
  *type_name = GDALGetDataTypeName(type);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  CPLStringList creation;
  creation.SetNameValue("COMPRESS", "DEFLATE");
  creation.SetNameValue("TILED", "YES");
  creation.SetNameValue("BLOCKXSIZE", "256");
  // Must divide kRowsPerWrite, or a band of rows would end inside a tile and that tile would be
  // written in two parts.
  creation.SetNameValue("BLOCKYSIZE", "256");
  // The compressed size is not known when the file is created, so GDAL picks BigTIFF by its own
  // estimate of whether the file might outgrow the 4 GB of a classic TIFF.
  creation.SetNameValue("BIGTIFF", "IF_SAFER");
  creation.SetNameValue("NUM_THREADS", "ALL_CPUS");
  CPLErrorReset();
  Status made = output->adopt(driver->Create(output->writing().c_str(), static_cast<int>(columns),
                                             static_cast<int>(rows), 1, type, creation.List()));
  if (!made.is_ok()) return made;
  GDALDataset* target = output->dataset();
  if (raster.has_transform)
    target->SetGeoTransform(const_cast<double*>(raster.grid.transform.data()));
  if (raster.srs != nullptr) target->SetSpatialRef(raster.srs);
  GDALRasterBand* band = target->GetRasterBand(1);
  CPLErr written = CE_None;
  if (type == GDT_Float64) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A raster without NoData cells declares no NoData value; the same holds for the two integer
    // types.
    if (!no_data.empty()) written = band->SetNoDataValue(nan);
    if (written == CE_None)
      written = write_rows<double>(band, cells, rows, columns, no_data, nan, type);
  } else if (type == GDT_UInt32) {
    if (!no_data.empty()) written = band->SetNoDataValue(double(kUInt32NoData));
    if (written == CE_None) {
      written = write_rows<uint32_t>(band, cells, rows, columns, no_data,
                                     static_cast<uint32_t>(kUInt32NoData), type);
    }
  } else {
    // SetNoDataValue takes a double, which would round 2^64 - 1 up to 2^64, so the 64-bit value
    // needs its own call. The UInt32 one is exact as a double.
    if (!no_data.empty()) written = band->SetNoDataValueAsUInt64(kUInt64NoData);
    if (written == CE_None)
      written = write_rows<uint64_t>(band, cells, rows, columns, no_data, kUInt64NoData, type);
  }
  // Covers a refused NoData value as well as a failed write, since both leave their result in
  // `written`.
  if (written != CE_None) return output->failure("", "failed");
  return output->close();
}

// Wraps a framed array in the piecewise form write_cells reads. The function keeps the pointer and
// not the cells, so the array must outlive it.
template <class Cell>
cell_pieces<Cell> pieces_of(const Cell* cells) {
  return [cells](int64_t first, int64_t n, Cell* out) {
    std::copy(cells + first, cells + first + n, out);
  };
}

}  // namespace

// The path handed back in `writing` is dropped, as write_cells asks the output for it again.
Status begin_visit_raster(const std::string& path, gdal_output* output) {
  if (GetGDALDriverManager()->GetDriverByName("GTiff") == nullptr)
    return Status::error(path + ": GDAL lacks the driver GTiff");
  std::string writing;
  return output->begin(path, &writing);
}

Status write_visit_raster(const cell_pieces<uint64_t>& cells, const raster_file& raster,
                          const no_data_cells& no_data, gdal_output* output,
                          const char** type_name) {
  return write_cells(cells, raster, no_data, output, type_name);
}

Status write_visit_raster(const cell_pieces<double>& cells, const raster_file& raster,
                          const no_data_cells& no_data, gdal_output* output,
                          const char** type_name) {
  return write_cells(cells, raster, no_data, output, type_name);
}

// The array must include the frame, (rows + 2) x (columns + 2) cells, since the indices asked for
// count the frame's cells too.
Status write_visit_raster(const uint64_t* cells, const raster_file& raster,
                          const no_data_cells& no_data, gdal_output* output,
                          const char** type_name) {
  return write_cells(pieces_of(cells), raster, no_data, output, type_name);
}

Status write_visit_raster(const double* cells, const raster_file& raster,
                          const no_data_cells& no_data, gdal_output* output,
                          const char** type_name) {
  return write_cells(pieces_of(cells), raster, no_data, output, type_name);
}
