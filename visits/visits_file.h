// The visit files library: visit counts, one per cell, zero frame included,
// either as text in the fitness matrix format (one row a line, counts
// separated by single spaces, each line ending in LF), so that they read
// back as a landscape, or as NumPy's .npy format (version 1.0, little-endian
// uint64, C order, shape rows x columns) when the name ends in ".npy".
// random_move_density writes either form, random_move_plot the text, and
// random_move_gis reads both, and -exact's float64 values files too
// (visits/values_file.h), which the readers here read. The functions keep no state: calls on
// different counts and files may run at the same time.
#ifndef RANDOM_MOVE_VISITS_VISITS_FILE_H_
#define RANDOM_MOVE_VISITS_VISITS_FILE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "platform/output_file.h"
#include "visits/visits_reader.h"

// The .npy header of a rows x columns uint64 array, padded so that the data
// begins on a 64-byte boundary.
std::string npy_header(int64_t rows, int64_t columns);

// The text form of rows x columns counts.
std::string format_visits_text(const uint64_t* visits, int64_t rows, int64_t columns);

// Writes the counts into `out` (opened, not yet committed) as text,
// formatting it on up to `threads` threads; the caller closes and publishes
// `out`. Errors are "write PATH: reason".
Status write_visits_text(const uint64_t* visits, int64_t rows, int64_t columns, int64_t threads,
                         output_file* out);

// The same, text or .npy by `path`.
Status write_visits(const uint64_t* visits, int64_t rows, int64_t columns, const std::string& path,
                    int64_t threads, output_file* out);

// Counts handed out a piece at a time, for counts not held as one array of
// uint64: fills out[0 .. n) with the counts of cells first to first + n - 1.
// Called on several threads at once, for different pieces.
using visit_pieces = std::function<void(int64_t first, int64_t n, uint64_t* out)>;

// write_visits of counts given in pieces: the same bytes.
Status write_visits(const visit_pieces& counts, int64_t rows, int64_t columns,
                    const std::string& path, int64_t threads, output_file* out);

#endif  // RANDOM_MOVE_VISITS_VISITS_FILE_H_
