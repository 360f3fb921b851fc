// The band is read a block of rows at a time, so memory does not grow with
// the raster. Formatting the shortest round-trip form of every value costs
// far more than reading it, so the rows of a block are formatted on several
// threads, each into its own buffer, and written in order.
#include "gis/import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "gis/gdal_session.h"
#include "gis/output_file.h"
#include "gis/points.h"
#include "gis/raster.h"
#include "platform/fatal.h"
#include "trajectory/trajectory_reader.h"

namespace {

// Values read at a time, as doubles: 8 MiB.
constexpr int64_t kBlockValues = 1 << 20;

struct refusal {
  int64_t row = -1;  // -1: none
  int64_t column = 0;
  double value = 0;
  const char* reason = nullptr;
};

// A range of rows of one block, formatted.
struct row_range {
  int64_t first = 0;  // within the block
  int64_t end = 0;
  std::string text;
  int64_t no_data = 0;
  refusal refused;
};

// Formats rows [range.first, range.end) of the block, each in its frame.
// `valid` is null when every cell is valid.
void format_rows(const double* values, const unsigned char* valid, int64_t columns,
                 int64_t block_row, value_meaning meaning, row_range* range) {
  std::string& text = range->text;
  text.resize(std::size_t((range->end - range->first) * (columns * 25 + 4)));
  char* at = text.data();
  for (int64_t row = range->first; row < range->end; ++row) {
    *at++ = '0';
    const int64_t first = row * columns;
    for (int64_t column = 0; column < columns; ++column) {
      *at++ = ' ';
      double fitness = 0;
      if (valid != nullptr && valid[first + column] == 0) {
        ++range->no_data;
      } else if (const char* reason = cell_fitness(values[first + column], meaning, &fitness)) {
        range->refused = {block_row + row, column, values[first + column], reason};
        return;
      }
      at = write_fitness(at, fitness);
    }
    *at++ = ' ';
    *at++ = '0';
    *at++ = '\n';
  }
  text.resize(std::size_t(at - text.data()));
}

std::string frame_line(int64_t columns) {
  std::string line;
  line.reserve(std::size_t(columns + 2) * 2);
  for (int64_t i = 0; i < columns + 2; ++i) line += i == 0 ? "0" : " 0";
  line += '\n';
  return line;
}

// A site with its cell, in file order.
struct placed_site {
  site point;
  int64_t row = 0;
  int64_t column = 0;
  double fitness = 0;
};

Status place_sites(const import_options& options, const raster_file& raster,
                   std::vector<placed_site>* placed) {
  std::vector<site> sites;
  Status read = read_sites(options.points, raster.srs, &sites);
  if (!read.is_ok()) return read;
  for (const site& point : sites) {
    placed_site cell{point};
    if (!cell_of(raster.grid, point.at, &cell.row, &cell.column)) {
      return Status::error(options.points + " " + site_name(point) + " lies outside " +
                           raster.path + ", whose extent is " + extent_text(raster.grid));
    }
    placed->push_back(cell);
  }
  return Status::ok();
}

std::string size_text(double bytes) {
  const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[48];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

bool is_standard_output(const std::string& path) {
  struct stat output, standard;
  return ::stat(path.c_str(), &output) == 0 && ::fstat(STDOUT_FILENO, &standard) == 0 &&
         output.st_dev == standard.st_dev && output.st_ino == standard.st_ino;
}

struct band_reader {
  GDALRasterBand* band;
  GDALRasterBand* mask;  // null when every cell is valid
  int64_t columns;
  int64_t rows_per_block;
};

band_reader prepare_band(GDALRasterBand* band, int64_t columns) {
  int block_columns = 0, block_rows = 0;
  band->GetBlockSize(&block_columns, &block_rows);
  int64_t rows = std::max<int64_t>(1, kBlockValues / std::max<int64_t>(columns, 1));
  // Whole blocks of the file at a time, so that none is decoded twice.
  if (block_rows > 1 && rows > block_rows) rows -= rows % block_rows;
  const bool all_valid = band->GetMaskFlags() == GMF_ALL_VALID;
  return {band, all_valid ? nullptr : band->GetMaskBand(), columns, rows};
}

}  // namespace

Status run_import(const import_options& options) {
  raster_file raster;
  Status status = open_raster(options.raster, &raster);
  if (!status.is_ok()) return status;
  GDALDataset& dataset = *raster.dataset;
  const int bands = dataset.GetRasterCount();
  if (options.band < 1 || options.band > bands) {
    return Status::error(options.raster + ": band " + std::to_string(options.band) +
                         " is out of range: the raster has " + std::to_string(bands) +
                         (bands == 1 ? " band" : " bands"));
  }
  const int64_t rows = raster.grid.rows;
  const int64_t columns = raster.grid.columns;

  std::vector<placed_site> sites;
  if (!options.points.empty()) {
    status = place_sites(options, raster, &sites);
    if (!status.is_ok()) return status;
  }
  // Sites in row order, to look up their fitness as the rows go by.
  std::vector<placed_site*> by_row;
  for (placed_site& cell : sites) by_row.push_back(&cell);
  std::stable_sort(by_row.begin(), by_row.end(),
                   [](const placed_site* a, const placed_site* b) { return a->row < b->row; });

  text_output matrix;
  status = matrix.open(options.matrix);
  if (!status.is_ok()) return status;
  const std::string frame = frame_line(columns);
  status = matrix.write(frame);

  band_reader reader = prepare_band(dataset.GetRasterBand(int(options.band)), columns);
  const unsigned threads = std::max(1u, trajectory_reader::default_workers());
  std::vector<double> values;
  std::vector<unsigned char> valid;
  std::vector<row_range> ranges(threads);
  int64_t no_data = 0;
  auto next_site = by_row.begin();
  for (int64_t block_row = 0; block_row < rows && status.is_ok();
       block_row += reader.rows_per_block) {
    const int64_t block_rows = std::min(reader.rows_per_block, rows - block_row);
    values.resize(std::size_t(block_rows * columns));
    CPLErrorReset();
    CPLErr read = reader.band->RasterIO(GF_Read, 0, int(block_row), int(columns), int(block_rows),
                                        values.data(), int(columns), int(block_rows),
                                        GDT_Float64, 0, 0, nullptr);
    if (read == CE_None && reader.mask != nullptr) {
      valid.resize(values.size());
      read = reader.mask->RasterIO(GF_Read, 0, int(block_row), int(columns), int(block_rows),
                                   valid.data(), int(columns), int(block_rows), GDT_Byte, 0, 0,
                                   nullptr);
    }
    if (read != CE_None) {
      status = Status::error("read " + options.raster + " rows " + std::to_string(block_row) +
                             " to " + std::to_string(block_row + block_rows - 1) + ": " +
                             gdal_reason("failed"));
      break;
    }
    const unsigned char* mask = reader.mask != nullptr ? valid.data() : nullptr;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      row_range& range = ranges[t];
      range.first = block_rows * t / threads;
      range.end = block_rows * (t + 1) / threads;
      range.no_data = 0;
      range.refused = {};
      if (t + 1 == threads) {
        format_rows(values.data(), mask, columns, block_row, options.meaning, &range);
      } else {
        workers.emplace_back(format_rows, values.data(), mask, columns, block_row,
                             options.meaning, &range);
      }
    }
    for (std::thread& worker : workers) worker.join();
    for (row_range& range : ranges) {
      if (range.refused.row >= 0) {
        const refusal& bad = range.refused;
        return Status::error(options.raster + " band " + std::to_string(options.band) + " row " +
                             std::to_string(bad.row) + " column " + std::to_string(bad.column) +
                             " (map " + map_text(raster.grid, bad.row, bad.column) + "): value " +
                             number_text(bad.value) + " is refused: " + bad.reason);
      }
      no_data += range.no_data;
      if (status.is_ok()) status = matrix.write(range.text);
    }
    for (; next_site != by_row.end() && (*next_site)->row < block_row + block_rows; ++next_site) {
      placed_site& cell = **next_site;
      const std::size_t at = std::size_t((cell.row - block_row) * columns + cell.column);
      if (mask == nullptr || mask[at] != 0) {
        cell_fitness(values[at], options.meaning, &cell.fitness);
      }
    }
  }
  if (status.is_ok()) status = matrix.write(frame);
  if (!status.is_ok()) return status;

  text_output starts;
  if (!options.points.empty()) {
    std::string lines;
    for (const placed_site& cell : sites) {
      lines += std::to_string(cell.row) + " " + std::to_string(cell.column) + "\n";
    }
    status = starts.open(options.coordinate);
    if (status.is_ok()) status = starts.write(lines);
    if (!status.is_ok()) return status;
  }
  status = matrix.commit();
  if (status.is_ok() && !options.points.empty()) status = starts.commit();
  if (!status.is_ok()) return status;

  // The summary, then the warnings.
  const int64_t cells = (rows + 2) * (columns + 2);
  const double need = double(cells) * 80;
  const char* type_name = GDALGetDataTypeName(reader.band->GetRasterDataType());
  std::string summary = options.raster + ": " + std::to_string(rows) + " rows by " +
                        std::to_string(columns) + " columns, band " +
                        std::to_string(options.band) + " of " + std::to_string(bands) + " (" +
                        type_name + ")\n";
  summary += "coordinate system: " + srs_name(raster.srs) + "\n";
  std::string unit;
  if (raster.srs != nullptr) {
    const char* unit_name = nullptr;
    raster.srs->IsGeographic() ? raster.srs->GetAngularUnits(&unit_name)
                               : raster.srs->GetLinearUnits(&unit_name);
    if (unit_name != nullptr) unit = std::string(" ") + unit_name;
  }
  summary += "cell size: " + number_text(cell_width(raster.grid)) + " by " +
             number_text(cell_height(raster.grid)) + unit +
             (is_rotated(raster.grid) ? ", rotated" : "") +
             (raster.has_transform ? "" : " (no geotransform: map coordinates are cells)") + "\n";
  summary += "NoData cells: " + std::to_string(no_data) + " of " + std::to_string(rows * columns) +
             ", fitness 0 in the matrix\n";
  summary += options.matrix + ": " + std::to_string(rows + 2) + " lines of " +
             std::to_string(columns + 2) + " values, zero frame included; random_move needs " +
             size_text(need) + " for this grid (" + std::to_string(cells) + " cells by 80 bytes)\n";
  if (!options.points.empty()) {
    summary += options.coordinate + ": " + std::to_string(sites.size()) + " start positions\n";
  }
  // A matrix piped on to random_move through standard output keeps it to
  // itself.
  const bool out_is_output =
      is_standard_output(options.matrix) ||
      (!options.points.empty() && is_standard_output(options.coordinate));
  write_all(out_is_output ? STDERR_FILENO : STDOUT_FILENO, summary);

  std::string warnings;
  const double memory = double(::sysconf(_SC_PHYS_PAGES)) * double(::sysconf(_SC_PAGE_SIZE));
  if (memory > 0 && need > memory) {
    warnings += "warning: random_move needs " + size_text(need) + " for this grid, more than the " +
                size_text(memory) + " of this machine's memory\n";
  }
  for (const placed_site& cell : sites) {
    if (cell.fitness == 0) {
      warnings += "warning: " + options.points + " " + site_name(cell.point) +
                  " lies on row " + std::to_string(cell.row) + " column " +
                  std::to_string(cell.column) + ", whose fitness is 0: it will never move\n";
    }
  }
  if (!warnings.empty()) write_all(STDERR_FILENO, warnings);
  return Status::ok();
}
