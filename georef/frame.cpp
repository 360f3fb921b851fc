// Framing rows of raster values by a value policy. The loop over a row is
// made once for each policy and for rows with and without NoData, so that
// the import's rows, framed as they are formatted, cost no test per value
// beyond the policy's own.
#include "georef/frame.h"

#include <cstring>

namespace {

// Frames one row: returns false at a refused value, noted in `framed`.
template <bool kMasked, class Take>
bool frame_row(const double* in, const unsigned char* valid, int64_t columns, int64_t row,
               Take take, double* line, framed_rows* framed) {
  line[0] = 0;
  line[columns + 1] = 0;
  for (int64_t column = 0; column < columns; ++column) {
    double fitness = 0;
    if (kMasked && valid[column] == 0) {
      ++framed->no_data;
    } else if (const char* reason = take(in[column], &fitness)) {
      framed->refused_row = row;
      framed->refused_column = column;
      framed->refused_value = in[column];
      framed->reason = reason;
      return false;
    }
    line[column + 1] = fitness;
  }
  return true;
}

template <class Take>
framed_rows frame_rows(const raster_rows& cells, Take take, double* out) {
  framed_rows framed;
  for (int64_t row = 0; row < cells.rows; ++row) {
    const double* in = cells.values + row * cells.columns;
    double* line = out + row * (cells.columns + 2);
    const bool whole = cells.valid == nullptr
                           ? frame_row<false>(in, nullptr, cells.columns, row, take, line, &framed)
                           : frame_row<true>(in, cells.valid + row * cells.columns, cells.columns,
                                             row, take, line, &framed);
    if (!whole) break;
  }
  return framed;
}

}  // namespace

framed_rows add_frame(const raster_rows& cells, value_policy policy, double* out) {
  switch (policy) {
    case value_policy::kAsGiven:
      if (cells.valid == nullptr) {
        // Copied as bytes: every NaN keeps its bits.
        for (int64_t row = 0; row < cells.rows; ++row) {
          double* line = out + row * (cells.columns + 2);
          line[0] = 0;
          line[cells.columns + 1] = 0;
          std::memcpy(line + 1, cells.values + row * cells.columns,
                      sizeof(double) * static_cast<std::size_t>(cells.columns));
        }
        return {};
      }
      return frame_rows(
          cells,
          [](double value, double* fitness) -> const char* {
            *fitness = value;
            return nullptr;
          },
          out);
    case value_policy::kFitness:
      return frame_rows(
          cells,
          [](double value, double* fitness) {
            return cell_fitness(value, value_meaning::kFitness, fitness);
          },
          out);
    case value_policy::kResistance: break;
  }
  return frame_rows(
      cells,
      [](double value, double* fitness) {
        return cell_fitness(value, value_meaning::kResistance, fitness);
      },
      out);
}
