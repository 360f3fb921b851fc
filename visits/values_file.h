// Float64 values, one per cell, zero frame included: the exact engine's
// expected visits and its distribution after the last move. As text (any
// name not ending in ".npy"), the fitness matrix format: one row a line,
// values separated by single spaces, each line ending in LF, each value the
// shortest decimal that reads back as the same double, so that the file
// reads back as a landscape and to the same bits. As .npy: NumPy's format,
// version 1.0, little-endian float64 ('<f8'), C order, shape rows x
// columns. The functions keep no state: calls on different values and
// files may run at the same time.
#ifndef RANDOM_MOVE_VISITS_VALUES_FILE_H_
#define RANDOM_MOVE_VISITS_VALUES_FILE_H_

#include <cstdint>
#include <string>

#include "base/status.h"
#include "platform/output_file.h"

// The .npy header of a rows x columns float64 array, padded so that the
// data begins on a 64-byte boundary.
std::string npy_float64_header(int64_t rows, int64_t columns);

// The text form of rows x columns values.
std::string format_values_text(const double* values, int64_t rows, int64_t columns);

// Writes the values into `out` (opened, not yet committed), text or .npy by
// `path`, formatting the text on up to `threads` threads; the caller closes
// and publishes `out`. Errors are "write PATH: reason".
Status write_values(const double* values, int64_t rows, int64_t columns, const std::string& path,
                    int64_t threads, output_file* out);

// The same file written in parts, for values that arrive a few rows at a
// time: the .npy header (nothing for text), then every row in order, in
// calls of any number of whole rows. The bytes are write_values'.
Status write_values_header(int64_t rows, int64_t columns, const std::string& path,
                           output_file* out);
Status write_value_rows(const double* values, int64_t rows, int64_t columns,
                        const std::string& path, int64_t threads, output_file* out);

#endif  // RANDOM_MOVE_VISITS_VALUES_FILE_H_
