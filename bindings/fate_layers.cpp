// The ids' checks; the range of the chances and the frame of the ids are
// checked by the walk itself (connectivity/fates.h).
#include "bindings/fate_layers.h"

#include <charconv>
#include <cmath>

#include "grid/layer_reader.h"

namespace {

std::string shortest(double value) {
  // NaN is written by hand because to_chars may add a sign to it; other values get the fewest
  // digits that read back the same, as 2.5 does.
  if (std::isnan(value)) return "nan";
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace

std::string layer_shape_fault(std::string_view name, grid_shape layer, grid_shape landscape) {
  if (layer.rows == landscape.rows && layer.columns == landscape.columns) return "";
  return std::string(name) + " has " + std::to_string(layer.rows) + " rows and " +
         std::to_string(layer.columns) + " columns, but the landscape has " +
         std::to_string(landscape.rows) + " and " + std::to_string(landscape.columns);
}

Status patch_ids_of(const double* values, grid_shape shape, std::string_view name,
                    std::vector<int32_t>* ids) {
  // The ids are resized and filled while checking, so after a refusal they hold a partial result.
  ids->resize(static_cast<std::size_t>(shape.rows * shape.columns));
  for (int64_t i = 0; i < shape.rows * shape.columns; ++i) {
    const double value = values[i];
    // The test is negated so that NaN, which fails every comparison, is refused too; the range is
    // settled before the cast to int32, which would be undefined outside it.
    if (!(value >= 0 && value <= double(kLargestPatchId) && value == std::floor(value))) {
      return Status::error(cell_place(name, i / shape.columns, i % shape.columns) +
                           patch_id_fault(shortest(value)));
    }
    (*ids)[static_cast<std::size_t>(i)] = static_cast<int32_t>(value);
  }
  return Status::ok();
}
