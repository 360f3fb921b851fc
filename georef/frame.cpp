// Framing rows of raster values by a value policy.
#include "georef/frame.h"

#include <cstring>

framed_rows add_frame(const raster_rows& cells, value_policy policy, double* out) {
  framed_rows framed;
  const int64_t width = cells.columns + 2;
  for (int64_t row = 0; row < cells.rows; ++row) {
    const double* in = cells.values + row * cells.columns;
    const unsigned char* valid =
        cells.valid == nullptr ? nullptr : cells.valid + row * cells.columns;
    double* line = out + row * width;
    line[0] = 0;
    line[width - 1] = 0;
    if (policy == value_policy::kAsGiven && valid == nullptr) {
      // Copied as bytes: every NaN keeps its bits.
      std::memcpy(line + 1, in, sizeof(double) * static_cast<std::size_t>(cells.columns));
      continue;
    }
    for (int64_t column = 0; column < cells.columns; ++column) {
      const double value = in[column];
      double fitness = 0;
      if (valid != nullptr && valid[column] == 0) {
        ++framed.no_data;
      } else if (policy == value_policy::kAsGiven) {
        fitness = value;
      } else {
        const value_meaning meaning =
            policy == value_policy::kFitness ? value_meaning::kFitness : value_meaning::kResistance;
        if (const char* reason = cell_fitness(value, meaning, &fitness)) {
          framed.refused_row = row;
          framed.refused_column = column;
          framed.refused_value = value;
          framed.reason = reason;
          return framed;
        }
      }
      line[column + 1] = fitness;
    }
  }
  return framed;
}
