// A band framed as a fitness grid in the element type the file stores it
// in: a float32 band of 10^9 cells takes 4 GB framed, not the 8 of a
// float64 grid, and the walk reads it in place (grid/fitness_values.h).
// The values, NoData and refusals are read_framed_band's (band_reader.h):
// each value is framed by the same policy a row at a time and written back
// in the band's type, which holds it exactly, since the fitness policy keeps
// every valid value of an unscaled band as it is and makes the others 0.
// The R package reads a terra raster backed by a file this way.
//
// Not thread-safe: one thread reads a band. The grid owns its memory.
#ifndef RANDOM_MOVE_GEOREF_GDAL_TYPED_BAND_H_
#define RANDOM_MOVE_GEOREF_GDAL_TYPED_BAND_H_

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/status.h"
#include "georef/gdal/band_reader.h"
#include "grid/fitness_values.h"

// The element type a framed band keeps: the band's own for Byte, Int8,
// Int16, UInt16, Int32, UInt32, Float32 and Float64 when it is unscaled and
// its values mean a fitness; float64 for any other (a scaled band, a
// resistance, whose inverse is no value of its type, 64-bit integers, which
// a double may round, complex values).
fitness_type framed_type(const band_reader& reader);

// A band's values in a zero frame, (rows + 2) x (columns + 2) of `type`,
// row by row, and which of its cells hold no value.
struct typed_framed_band {
  fitness_type type = fitness_type::f64;
  int64_t rows = 0;     // with the frame
  int64_t columns = 0;  // with the frame
  std::unique_ptr<void, decltype(&std::free)> memory{nullptr, &std::free};
  int64_t no_data = 0;  // cells that were NoData
  // The band's cells (no frame) that are NoData or NaN, which a raster of
  // results gives no value; empty when there are none.
  no_data_cells no_value;

  fitness_view view() const {
    fitness_view v;
    v.data = memory.get();
    v.type = type;
    return v;
  }
};

// Reads the whole band framed into *out in framed_type(reader), its memory
// zero pages of its own (an out-of-memory status when there is none),
// framing the rows of a block on up to `threads` threads. The first refused
// value in row order is the error, in the reader's words.
Status read_typed_framed_band(band_reader& reader, int64_t threads, typed_framed_band* out);

#endif  // RANDOM_MOVE_GEOREF_GDAL_TYPED_BAND_H_
