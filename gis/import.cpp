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
#include "georef/gdal/band_reader.h"
#include "georef/gdal/points.h"
#include "georef/gdal/raster.h"
#include "georef/sites.h"
#include "gis/layer_import.h"
#include "grid/dot.h"
#include "platform/crypto_random.h"
#include "platform/output_file.h"
#include "platform/parallel.h"
#include "platform/physical_memory.h"
#include "platform/write_all.h"
#include "sampling/random_starts.h"

namespace {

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

// The fitness of each site's cell, noted as its row goes by, for the
// warning on a site that never moves.
struct site_fitness {
  placed_site* cell = nullptr;
  double fitness = 0;
};

// Formats rows [range.first, range.end) of the block, each in its frame.
void format_rows(const band_block& rows, value_meaning meaning, row_range* range) {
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
void format_block(const band_block& rows, value_meaning meaning, std::vector<row_range>* ranges) {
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

// Reads the band's blocks of rows and writes them, formatted, to `matrix`,
// the frame's first and last line included. Counts the NoData cells and
// notes the fitness of each site's cell as its row goes by.
class band_writer {
 public:
  band_writer(band_reader& reader, const import_options& options)
      : reader_(reader), raster_(reader.raster()), options_(options) {
    // Formatting keeps up with reading the band on a few threads.
    ranges_.resize(std::size_t(std::min<int64_t>(usable_cpus(), 8)));
  }

  // Keeps the fitness of every cell, frame included, in `kept` as it writes
  // the matrix: the grid random starts are drawn from.
  void keep_fitness(std::vector<double>* kept) { kept_ = kept; }

  Status write(std::vector<site_fitness>* sites, output_file* matrix) {
    std::vector<site_fitness*> by_row;
    for (site_fitness& cell : *sites) by_row.push_back(&cell);
    std::stable_sort(
        by_row.begin(), by_row.end(),
        [](const site_fitness* a, const site_fitness* b) { return a->cell->row < b->cell->row; });
    next_site_ = by_row.begin();
    end_site_ = by_row.end();

    const std::string frame = frame_line(raster_.grid.columns);
    const auto framed_columns = std::size_t(raster_.grid.columns + 2);
    if (kept_ != nullptr) kept_->assign(framed_columns, 0);
    Status status = matrix->write(frame);
    for (int64_t first = 0; first < raster_.grid.rows && status.is_ok();
         first += reader_.rows_per_block()) {
      status = reader_.read(first, &block_);
      if (status.is_ok()) status = write_block(matrix);
      if (status.is_ok() && kept_ != nullptr) keep_block();
      if (status.is_ok()) note_site_fitness();
    }
    if (status.is_ok()) status = matrix->write(frame);
    if (kept_ != nullptr) kept_->resize(kept_->size() + framed_columns, 0);
    return status;
  }

  int64_t no_data() const { return no_data_; }

 private:
  Status write_block(output_file* matrix) {
    format_block(block_, options_.meaning, &ranges_);
    for (const row_range& range : ranges_) {
      if (range.refused.row >= 0) {
        return reader_.refused(range.refused.row, range.refused.column, range.refused.value,
                               range.refused.reason);
      }
    }
    for (const row_range& range : ranges_) {
      no_data_ += range.no_data;
      Status written = matrix->write(range.text);
      if (!written.is_ok()) return written;
    }
    return Status::ok();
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
    for (; next_site_ != end_site_ && (*next_site_)->cell->row < block_.first_row + block_.rows;
         ++next_site_) {
      site_fitness& site = **next_site_;
      const auto at =
          std::size_t((site.cell->row - block_.first_row) * block_.columns + site.cell->column);
      if (block_.mask == nullptr || block_.mask[at] != 0) {
        cell_fitness(block_.values[at], options_.meaning, &site.fitness);
      }
    }
  }

  band_reader& reader_;
  const raster_file& raster_;
  const import_options& options_;
  band_block block_;
  std::vector<row_range> ranges_;
  int64_t no_data_ = 0;
  std::vector<site_fitness*>::iterator next_site_, end_site_;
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
                         const band_reader& band, int64_t no_data, std::size_t sites) {
  const bool random = options.random_points > 0;
  const int64_t rows = raster.grid.rows;
  const int64_t columns = raster.grid.columns;
  const int64_t cells = (rows + 2) * (columns + 2);
  const bool with_matrix = !options.matrix.empty();
  std::string text = options.raster + ": " + std::to_string(rows) + " rows by " +
                     std::to_string(columns) + " columns";
  if (with_matrix) {
    text += ", band " + std::to_string(options.band) + " of " +
            std::to_string(raster.dataset->GetRasterCount()) + " (" + band.type_name() + ")";
  }
  text += "\n";
  if (with_matrix && band.scaled()) {
    text += "values: the stored value times " + number_text(band.scale()) + " plus " +
            number_text(band.offset()) + ", the band's scale and offset\n";
  }
  text += "coordinate system: " + srs_name(raster.srs) + "\n";
  text += "cell size: " + cell_size_text(raster) + "\n";
  if (!with_matrix) return text;
  text += "NoData cells: " + std::to_string(no_data) + " of " + std::to_string(rows * columns) +
          ", fitness 0 in the matrix\n";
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
                         const std::vector<site_fitness>& sites) {
  std::string text;
  const double need =
      double((raster.grid.rows + 2) * (raster.grid.columns + 2)) * double(kCellBytes);
  const double memory = physical_memory_bytes();
  if (memory > 0 && need > memory) {
    text += "warning: random_move needs " + size_text(need) + " for this grid, more than the " +
            size_text(memory) + " of this machine's memory\n";
  }
  for (const site_fitness& site : sites) {
    if (site.fitness != 0) continue;
    const placed_site& cell = *site.cell;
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
  const named_file inputs[] = {{options.raster, "-raster"},
                               {options.points, "-points"},
                               {options.patches, "-patches"},
                               {options.mortality, "-mortality"}};
  const named_file outputs[] = {{options.matrix, "-matrix"},
                                {options.coordinate, "-original_coordinate"},
                                {options.patches_out, "-patches_out"},
                                {options.mortality_out, "-mortality_out"}};
  Status status = refuse_overwriting_inputs(inputs, outputs);
  if (!status.is_ok()) return status;
  raster_file raster;
  status = open_raster(options.raster, &raster);
  if (!status.is_ok()) return status;
  band_reader reader;
  status = reader.open(raster, options.band, options.meaning);
  if (!status.is_ok()) return status;
  // The sites are placed first: a point outside stops before the long part.
  std::vector<placed_site> sites;
  const bool with_sites = !options.points.empty();
  if (with_sites) status = place_sites(options.points, raster, &sites);
  if (!status.is_ok()) return status;
  std::vector<site_fitness> fitness;
  for (placed_site& cell : sites) fitness.push_back({&cell});

  // So are the layers, whose values are all checked before anything is
  // written.
  imported_layers layers;
  status = read_layers(options, raster, &layers);
  if (!status.is_ok()) return status;

  const bool random = options.random_points > 0;
  if (random && !options.seed_given) status = random_u64(&options.seed);
  if (!status.is_ok()) return status;

  // Both outputs are created before the band is read, so that one that
  // cannot be written is found now.
  output_file matrix, starts, patches, mortality;
  band_writer band(reader, options);
  std::vector<double> framed;
  if (random) band.keep_fitness(&framed);
  const bool with_matrix = !options.matrix.empty();
  const bool with_starts = with_sites || random;
  const bool with_patches = !layers.patches.empty();
  const bool with_mortality = !layers.mortality.empty();
  if (with_matrix) status = matrix.open(options.matrix);
  if (status.is_ok() && with_starts) status = starts.open(options.coordinate);
  if (status.is_ok() && with_patches) status = patches.open(options.patches_out);
  if (status.is_ok() && with_mortality) status = mortality.open(options.mortality_out);
  if (status.is_ok() && with_matrix) status = band.write(&fitness, &matrix);
  std::vector<start_position> positions = positions_of(sites);
  if (status.is_ok() && random) status = draw_starts(options, raster, framed, &positions);
  if (status.is_ok() && with_starts) status = starts.write(starts_text(positions));
  if (status.is_ok()) status = write_layers(layers, raster.grid.columns + 2, &patches, &mortality);
  for (output_file* file : {&matrix, &starts, &patches, &mortality}) {
    if (status.is_ok()) status = file->close();
  }
  pending_output* const written[] = {
      with_matrix ? &matrix : nullptr, with_starts ? &starts : nullptr,
      with_patches ? &patches : nullptr, with_mortality ? &mortality : nullptr};
  if (status.is_ok()) status = publish_outputs(written);
  if (!status.is_ok()) return status;

  write_all(STDOUT_FILENO, summary_text(options, raster, reader, band.no_data(), sites.size()) +
                               layers_summary(options, raster, layers));
  const std::string warnings =
      warning_text(options, raster, fitness) + layers_warnings(options, raster, layers);
  if (!warnings.empty()) write_all(STDERR_FILENO, warnings);
  return Status::ok();
}
