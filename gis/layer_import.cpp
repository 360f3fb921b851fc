// The layers are formatted a block of rows at a time, so that the text of a
// large grid is never held whole.
#include "gis/layer_import.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "georef/cell_values.h"

namespace {

// Bytes of text formatted before they are written.
constexpr std::size_t kChunkBytes = 1 << 22;

// The format callback writes one value at the start of the 32-byte field and returns the bytes it
// used. Text is flushed only at the end of a row, so a chunk can pass kChunkBytes by up to one
// line. The width must be above zero, since each column is the index modulo it.
template <typename Value, typename Format>
Status write_grid(const std::vector<Value>& framed, int64_t width, Format format,
                  output_file* out) {
  std::string text;
  char field[32];
  for (std::size_t at = 0; at < framed.size(); ++at) {
    const std::size_t column = at % std::size_t(width);
    if (column > 0) text += ' ';
    text.append(field, format(field, framed[at]));
    if (column + 1 == std::size_t(width)) {
      text += '\n';
      if (text.size() >= kChunkBytes) {
        Status written = out->write(text);
        if (!written.is_ok()) return written;
        text.clear();
      }
    }
  }
  return out->write(text);
}

std::string cells_text(int64_t cells) {
  return std::to_string(cells) + (cells == 1 ? " cell" : " cells");
}

// The raster's grid counts only the interior, so 2 is added each way: 3 rows of 4 columns are
// reported as 5 lines of 6 values.
std::string shape_text(const std::string& path, const raster_file& raster) {
  return path + ": " + std::to_string(raster.grid.rows + 2) + " lines of " +
         std::to_string(raster.grid.columns + 2) + " values, zero frame included";
}

std::string origin_text(const std::string& path, const layer_origin& origin) {
  std::string text = "from " + path + " (" + origin.how;
  if (origin.no_data > 0) text += "; " + cells_text(origin.no_data) + " on its NoData, 0 there";
  return text + ")";
}

layer_paths paths_of(const import_options& options) {
  return {options.patches, options.patch_field, options.mortality};
}

}  // namespace

Status read_layers(const import_options& options, const raster_file& raster,
                   imported_layers* layers) {
  return read_layer_set(paths_of(options), raster, layers);
}

// An empty vector skips its layer, and the output_file for it is not touched. If the patches fail
// to write, the mortality is not started.
Status write_layers(const imported_layers& layers, int64_t width, output_file* patches,
                    output_file* mortality) {
  Status status = Status::ok();
  if (!layers.patches.empty()) {
    // An int32_t takes at most 11 characters, sign included, so the 16 given to to_chars suffice
    // and its error code needs no check.
    status = write_grid(
        layers.patches, width,
        [](char* at, int32_t id) { return std::size_t(std::to_chars(at, at + 16, id).ptr - at); },
        patches);
  }
  if (status.is_ok() && !layers.mortality.empty()) {
    status = write_grid(
        layers.mortality, width,
        [](char* at, double chance) { return std::size_t(write_fitness(at, chance) - at); },
        mortality);
  }
  return status;
}

std::string layers_summary(const import_options& options, const raster_file& raster,
                           const imported_layers& layers) {
  std::string text;
  if (!layers.patches.empty()) {
    // The set is ordered, so its two ends are the smallest and largest id. Ids may have gaps:
    // cells of 2, 2 and 9 give 2 patches (ids 2 to 9) on 3 cells.
    std::set<int32_t> ids;
    int64_t cells = 0;
    for (const int32_t id : layers.patches) {
      if (id == 0) continue;
      ++cells;
      ids.insert(id);
    }
    text += shape_text(options.patches_out, raster) + ": " + std::to_string(ids.size()) +
            (ids.size() == 1 ? " patch" : " patches");
    if (!ids.empty()) {
      text += " (ids " + std::to_string(*ids.begin()) + " to " + std::to_string(*ids.rbegin()) +
              ") on " + cells_text(cells);
    }
    text += ", " + origin_text(options.patches, layers.patches_origin) + "\n";
  }
  if (!layers.mortality.empty()) {
    double low = 1, high = 0;
    int64_t deadly = 0;
    const int64_t width = raster.grid.columns + 2;
    // The frame is left out, because its zeros would pull the low to 0 whatever the map holds.
    // With 4 columns the framed width is 6, so the first interior cell is at 1 * 6 + 1 = 7.
    for (int64_t row = 1; row <= raster.grid.rows; ++row) {
      for (int64_t column = 1; column <= raster.grid.columns; ++column) {
        const double chance = layers.mortality[std::size_t(row * width + column)];
        low = std::min(low, chance);
        high = std::max(high, chance);
        deadly += chance > 0 ? 1 : 0;
      }
    }
    // With no interior cell, low would keep its starting value of 1 and stand above high; the line
    // then reads from 0 to 0.
    if (raster.grid.rows * raster.grid.columns == 0) low = 0;
    text += shape_text(options.mortality_out, raster) + ": chances of death from " +
            number_text(low) + " to " + number_text(high) + ", above 0 on " + cells_text(deadly) +
            ", " + origin_text(options.mortality, layers.mortality_origin) + "\n";
  }
  return text;
}

std::string layers_warnings(const import_options& options, const raster_file& raster,
                            const imported_layers& layers) {
  return layer_set_warnings(paths_of(options), raster, layers);
}
