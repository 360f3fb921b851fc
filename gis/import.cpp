// The band is read a block of rows at a time, so memory does not grow with
// the raster. Formatting the shortest round-trip form of every value costs
// far more than reading it, so the rows of a block are formatted on several
// threads, each into its own buffer, and written in order.
#include "gis/import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "base/size_text.h"
#include "georef/frame.h"
#include "georef/gdal/gdal_session.h"
#include "georef/gdal/raster.h"
#include "georef/sites.h"
#include "gis/points.h"
#include "grid/dot.h"
#include "platform/crypto_random.h"
#include "platform/output_file.h"
#include "platform/parallel.h"
#include "platform/physical_memory.h"
#include "platform/write_all.h"
#include "sampling/random_starts.h"

namespace {

// Values read at a time, as doubles: 8 MiB.
constexpr int64_t kBlockValues = 1 << 20;

// What random_move holds per cell: its grid's cell.
constexpr std::size_t kCellBytes = sizeof(dot_t);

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
  std::vector<double> framed;  // one row in its frame, as it is formatted
  int64_t no_data = 0;
  refusal refused;
};

// One block of rows as read: the values, and whether each is valid (null
// when every cell is).
struct block {
  int64_t first_row = 0;
  int64_t rows = 0;
  int64_t columns = 0;
  std::vector<double> values;
  std::vector<unsigned char> valid;
  const unsigned char* mask = nullptr;
};

// A site with its cell, in file order.
struct placed_site {
  site point;
  int64_t row = 0;
  int64_t column = 0;
  double fitness = 0;
};

// Formats rows [range.first, range.end) of the block, each in its frame.
void format_rows(const block& rows, value_meaning meaning, row_range* range) {
  std::string& text = range->text;
  text.resize(std::size_t((range->end - range->first) * (rows.columns * 25 + 4)));
  range->framed.resize(std::size_t(rows.columns + 2));
  char* at = text.data();
  for (int64_t row = range->first; row < range->end; ++row) {
    const int64_t first = row * rows.columns;
    const raster_rows cells{rows.values.data() + first,
                            rows.mask == nullptr ? nullptr : rows.mask + first, 1, rows.columns};
    const framed_rows framed = add_frame(cells, policy_for(meaning), range->framed.data());
    range->no_data += framed.no_data;
    if (framed.reason != nullptr) {
      range->refused = {rows.first_row + row, framed.refused_column, framed.refused_value,
                        framed.reason};
      return;
    }
    for (std::size_t column = 0; column < range->framed.size(); ++column) {
      if (column > 0) *at++ = ' ';
      at = write_fitness(at, range->framed[column]);
    }
    *at++ = '\n';
  }
  text.resize(std::size_t(at - text.data()));
}

// Splits the block's rows among the ranges, one thread each.
void format_block(const block& rows, value_meaning meaning, std::vector<row_range>* ranges) {
  const auto count = int64_t(ranges->size());
  run_pieces(count, count, [&](int64_t t) {
    row_range& range = (*ranges)[std::size_t(t)];
    range.first = rows.rows * t / count;
    range.end = rows.rows * (t + 1) / count;
    range.no_data = 0;
    range.refused = {};
    format_rows(rows, meaning, &range);
  });
}

std::string frame_line(int64_t columns) {
  std::string line;
  line.reserve(std::size_t(columns + 2) * 2);
  for (int64_t i = 0; i < columns + 2; ++i) line += i == 0 ? "0" : " 0";
  line += '\n';
  return line;
}

Status place_sites(const import_options& options, const raster_file& raster,
                   std::vector<placed_site>* placed) {
  std::vector<site> sites;
  Status read = read_sites(options.points, raster.srs, &sites);
  if (!read.is_ok()) return read;
  for (const site& point : sites) {
    placed_site cell{point};
    Status placed_one =
        place_site(raster.grid, point, options.points, raster.path, &cell.row, &cell.column);
    if (!placed_one.is_ok()) return placed_one;
    placed->push_back(cell);
  }
  return Status::ok();
}

// Reads the band's blocks of rows and writes them, formatted, to `matrix`,
// the frame's first and last line included. Counts the NoData cells and
// notes the fitness of each site's cell as its row goes by.
class band_writer {
 public:
  band_writer(const raster_file& raster, const import_options& options)
      : raster_(raster),
        options_(options),
        band_(raster.dataset->GetRasterBand(int(options.band))) {
    const int64_t columns = raster.grid.columns;
    int block_columns = 0, block_rows = 0;
    band_->GetBlockSize(&block_columns, &block_rows);
    rows_per_block_ = std::max<int64_t>(1, kBlockValues / std::max<int64_t>(columns, 1));
    // Whole blocks of the file at a time, so that none is decoded twice.
    if (block_rows > 1 && rows_per_block_ > block_rows)
      rows_per_block_ -= rows_per_block_ % block_rows;
    if (band_->GetMaskFlags() != GMF_ALL_VALID) mask_ = band_->GetMaskBand();
    // A band stored scaled holds value = stored * scale + offset.
    int has_scale = FALSE, has_offset = FALSE;
    scale_ = band_->GetScale(&has_scale);
    offset_ = band_->GetOffset(&has_offset);
    if (!has_scale) scale_ = 1;
    if (!has_offset) offset_ = 0;
    // Formatting keeps up with reading the band on a few threads.
    ranges_.resize(std::size_t(std::min<int64_t>(usable_cpus(), 8)));
  }

  // Keeps the fitness of every cell, frame included, in `kept` as it writes
  // the matrix: the grid random starts are drawn from.
  void keep_fitness(std::vector<double>* kept) { kept_ = kept; }

  Status write(std::vector<placed_site>* sites, output_file* matrix) {
    std::vector<placed_site*> by_row;
    for (placed_site& cell : *sites) by_row.push_back(&cell);
    std::stable_sort(by_row.begin(), by_row.end(),
                     [](const placed_site* a, const placed_site* b) { return a->row < b->row; });
    next_site_ = by_row.begin();
    end_site_ = by_row.end();

    const std::string frame = frame_line(raster_.grid.columns);
    const auto framed_columns = std::size_t(raster_.grid.columns + 2);
    if (kept_ != nullptr) kept_->assign(framed_columns, 0);
    Status status = matrix->write(frame);
    for (int64_t first = 0; first < raster_.grid.rows && status.is_ok(); first += rows_per_block_) {
      status = read_block(first);
      if (status.is_ok()) status = write_block(matrix);
      if (status.is_ok() && kept_ != nullptr) keep_block();
      note_site_fitness();
    }
    if (status.is_ok()) status = matrix->write(frame);
    if (kept_ != nullptr) kept_->resize(kept_->size() + framed_columns, 0);
    return status;
  }

  int64_t no_data() const { return no_data_; }
  const char* type_name() const { return GDALGetDataTypeName(band_->GetRasterDataType()); }
  bool scaled() const { return scale_ != 1 || offset_ != 0; }
  double scale() const { return scale_; }
  double offset() const { return offset_; }

 private:
  Status read_block(int64_t first) {
    block_.first_row = first;
    block_.rows = std::min(rows_per_block_, raster_.grid.rows - first);
    block_.columns = raster_.grid.columns;
    block_.values.resize(std::size_t(block_.rows * block_.columns));
    const int x_size = int(block_.columns), y_size = int(block_.rows);
    CPLErrorReset();
    CPLErr read = band_->RasterIO(GF_Read, 0, int(first), x_size, y_size, block_.values.data(),
                                  x_size, y_size, GDT_Float64, 0, 0, nullptr);
    if (read == CE_None && (scale_ != 1 || offset_ != 0)) {
      for (double& value : block_.values) value = value * scale_ + offset_;
    }
    block_.mask = nullptr;
    if (read == CE_None && mask_ != nullptr) {
      block_.valid.resize(block_.values.size());
      read = mask_->RasterIO(GF_Read, 0, int(first), x_size, y_size, block_.valid.data(), x_size,
                             y_size, GDT_Byte, 0, 0, nullptr);
      block_.mask = block_.valid.data();
    }
    if (read == CE_None) return Status::ok();
    return Status::io_error("read " + options_.raster + " rows " + std::to_string(first) + " to " +
                                std::to_string(first + block_.rows - 1) + ": " +
                                gdal_reason("failed"),
                            0);
  }

  Status write_block(output_file* matrix) {
    format_block(block_, options_.meaning, &ranges_);
    for (const row_range& range : ranges_) {
      if (range.refused.row >= 0) return refused(range.refused);
    }
    for (const row_range& range : ranges_) {
      no_data_ += range.no_data;
      Status written = matrix->write(range.text);
      if (!written.is_ok()) return written;
    }
    return Status::ok();
  }

  Status refused(const refusal& bad) const {
    return Status::error(refused_value_text(options_.raster, options_.band, raster_.grid, bad.row,
                                            bad.column, bad.value, bad.reason));
  }

  // The block's rows in their frame, as the matrix holds them (every value
  // has passed write_block's checks).
  void keep_block() {
    const std::size_t at = kept_->size();
    kept_->resize(at + std::size_t(block_.rows * (block_.columns + 2)));
    const raster_rows cells{block_.values.data(), block_.mask, block_.rows, block_.columns};
    add_frame(cells, policy_for(options_.meaning), kept_->data() + at);
  }

  void note_site_fitness() {
    for (; next_site_ != end_site_ && (*next_site_)->row < block_.first_row + block_.rows;
         ++next_site_) {
      placed_site& cell = **next_site_;
      const auto at = std::size_t((cell.row - block_.first_row) * block_.columns + cell.column);
      if (block_.mask == nullptr || block_.mask[at] != 0) {
        cell_fitness(block_.values[at], options_.meaning, &cell.fitness);
      }
    }
  }

  const raster_file& raster_;
  const import_options& options_;
  GDALRasterBand* band_;
  GDALRasterBand* mask_ = nullptr;  // null when every cell is valid
  double scale_ = 1;
  double offset_ = 0;
  int64_t rows_per_block_ = 1;
  block block_;
  std::vector<row_range> ranges_;
  int64_t no_data_ = 0;
  std::vector<placed_site*>::iterator next_site_, end_site_;
  std::vector<double>* kept_ = nullptr;  // null: fitness not kept
};

std::string cell_size_text(const raster_file& raster) {
  std::string unit;
  if (raster.srs != nullptr) {
    const char* unit_name = nullptr;
    raster.srs->IsGeographic() ? raster.srs->GetAngularUnits(&unit_name)
                               : raster.srs->GetLinearUnits(&unit_name);
    if (unit_name != nullptr) unit = std::string(" ") + unit_name;
  }
  return number_text(cell_width(raster.grid)) + " by " + number_text(cell_height(raster.grid)) +
         unit + (is_rotated(raster.grid) ? ", rotated" : "") +
         (raster.has_transform ? "" : " (no geotransform: map coordinates are cells)");
}

std::string summary_text(const import_options& options, const raster_file& raster,
                         const band_writer& band, std::size_t sites) {
  const bool random = options.random_points > 0;
  const int64_t rows = raster.grid.rows;
  const int64_t columns = raster.grid.columns;
  const int64_t cells = (rows + 2) * (columns + 2);
  std::string text = options.raster + ": " + std::to_string(rows) + " rows by " +
                     std::to_string(columns) + " columns, band " + std::to_string(options.band) +
                     " of " + std::to_string(raster.dataset->GetRasterCount()) + " (" +
                     band.type_name() + ")\n";
  if (band.scaled()) {
    text += "values: the stored value times " + number_text(band.scale()) + " plus " +
            number_text(band.offset()) + ", the band's scale and offset\n";
  }
  text += "coordinate system: " + srs_name(raster.srs) + "\n";
  text += "cell size: " + cell_size_text(raster) + "\n";
  text += "NoData cells: " + std::to_string(band.no_data()) + " of " +
          std::to_string(rows * columns) + ", fitness 0 in the matrix\n";
  text += options.matrix + ": " + std::to_string(rows + 2) + " lines of " +
          std::to_string(columns + 2) + " values, zero frame included; random_move needs " +
          size_text(double(cells) * double(kCellBytes)) + " for this grid (" +
          std::to_string(cells) + " cells by " + std::to_string(kCellBytes) + " bytes)\n";
  if (!options.points.empty()) {
    text += options.coordinate + ": " + std::to_string(sites) + " start positions\n";
  }
  if (random) {
    text += options.coordinate + ": " + std::to_string(options.random_points) +
            " start positions drawn at random among the cells of positive fitness, -seed " +
            std::to_string(options.seed) + "\n";
  }
  return text;
}

std::string warning_text(const import_options& options, const raster_file& raster,
                         const std::vector<placed_site>& sites) {
  std::string text;
  const double need =
      double((raster.grid.rows + 2) * (raster.grid.columns + 2)) * double(kCellBytes);
  const double memory = physical_memory_bytes();
  if (memory > 0 && need > memory) {
    text += "warning: random_move needs " + size_text(need) + " for this grid, more than the " +
            size_text(memory) + " of this machine's memory\n";
  }
  for (const placed_site& cell : sites) {
    if (cell.fitness != 0) continue;
    text +=
        "warning: " + never_moves_text(options.points, cell.point, cell.row, cell.column) + "\n";
  }
  return text;
}

std::string starts_text(const std::vector<start_position>& positions) {
  std::string lines;
  for (const start_position& cell : positions) {
    lines += std::to_string(cell.x) + " " + std::to_string(cell.y) + "\n";
  }
  return lines;
}

std::vector<start_position> positions_of(const std::vector<placed_site>& sites) {
  std::vector<start_position> positions;
  for (const placed_site& cell : sites) positions.push_back({cell.row, cell.column});
  return positions;
}

// Start positions drawn from the framed fitness grid, as random_starts and
// rm_random_starts draw them for the same matrix and seed.
Status draw_starts(const import_options& options, const raster_file& raster,
                   const std::vector<double>& framed, std::vector<start_position>* positions) {
  const start_draw draw{framed.data(), raster.grid.rows + 2,  raster.grid.columns + 2,
                        nullptr,       options.random_points, options.seed};
  const Status drawn = draw_random_starts(draw, positions);
  if (drawn.is_ok()) return drawn;
  return Status::error(options.raster + ": " + drawn.message());
}

}  // namespace

Status run_import(import_options options) {
  const named_file inputs[] = {{options.raster, "-raster"}, {options.points, "-points"}};
  const named_file outputs[] = {{options.matrix, "-matrix"},
                                {options.coordinate, "-original_coordinate"}};
  Status status = refuse_overwriting_inputs(inputs, outputs);
  if (!status.is_ok()) return status;
  raster_file raster;
  status = open_raster(options.raster, &raster);
  if (!status.is_ok()) return status;
  const int bands = raster.dataset->GetRasterCount();
  if (options.band < 1 || options.band > bands) {
    return Status::error(options.raster + ": band " + std::to_string(options.band) +
                         " is out of range: the raster has " + std::to_string(bands) +
                         (bands == 1 ? " band" : " bands"));
  }
  // The sites are placed first: a point outside stops before the long part.
  std::vector<placed_site> sites;
  const bool with_sites = !options.points.empty();
  if (with_sites) status = place_sites(options, raster, &sites);
  if (!status.is_ok()) return status;

  const bool random = options.random_points > 0;
  if (random && !options.seed_given) status = random_u64(&options.seed);
  if (!status.is_ok()) return status;

  // Both outputs are created before the band is read, so that one that
  // cannot be written is found now.
  output_file matrix, starts;
  band_writer band(raster, options);
  std::vector<double> framed;
  if (random) band.keep_fitness(&framed);
  status = matrix.open(options.matrix);
  if (status.is_ok() && (with_sites || random)) status = starts.open(options.coordinate);
  if (status.is_ok()) status = band.write(&sites, &matrix);
  std::vector<start_position> positions = positions_of(sites);
  if (status.is_ok() && random) status = draw_starts(options, raster, framed, &positions);
  if (status.is_ok() && (with_sites || random)) status = starts.write(starts_text(positions));
  if (status.is_ok()) status = matrix.close();
  if (status.is_ok()) status = starts.close();
  pending_output* const written[] = {&matrix, with_sites || random ? &starts : nullptr};
  if (status.is_ok()) status = publish_outputs(written);
  if (!status.is_ok()) return status;

  write_all(STDOUT_FILENO, summary_text(options, raster, band, sites.size()));
  const std::string warnings = warning_text(options, raster, sites);
  if (!warnings.empty()) write_all(STDERR_FILENO, warnings);
  return Status::ok();
}
