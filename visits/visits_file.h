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

// Whether `path` names a .npy file: ends in .npy, in any case (v.NPY).
bool is_npy_path(std::string_view path);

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

// Reads a visits file of either form: its rows, columns and counts. Errors
// name the file, e.g.
//   v.txt line 2 field 3: parsing "x": invalid syntax
//   v.txt line 3: 2 fields, but line 1 has 3 fields
//   v.npy: not a 2-D little-endian uint64 array
Status parse_visits(std::string_view bytes, std::string_view path, int64_t* rows, int64_t* columns,
                    std::vector<uint64_t>* visits);
Status read_visits(const std::string& path, int64_t* rows, int64_t* columns,
                   std::vector<uint64_t>* visits);

// Float64 values (visits/values_file.h: -exact's outputs), text of
// decimals or a little-endian float64 .npy, read as parse_visits reads
// counts, with the same errors ("v.npy: not a 2-D little-endian float64
// array in C order"). Any double the text names is taken, whole numbers
// included.
Status parse_values(std::string_view bytes, std::string_view path, int64_t* rows, int64_t* columns,
                    std::vector<double>* values);
Status read_values(const std::string& path, int64_t* rows, int64_t* columns,
                   std::vector<double>* values);

// A visit-type file (-out, -final) of either kind: uint64 counts when
// sampled, float64 values from -exact. A .npy says which by its type; a
// text file holds counts when every field is one (a file of whole numbers
// written by -exact reads as the same counts), values otherwise. Errors
// are those of the text's values, or
//   v.npy: not a 2-D little-endian uint64 or float64 array in C order
struct visit_file {
  int64_t rows = 0;
  int64_t columns = 0;
  bool float64 = false;
  std::vector<uint64_t> counts;  // when !float64: rows x columns, row by row
  std::vector<double> values;    // when float64
};
Status parse_visit_file(std::string_view bytes, std::string_view path, visit_file* file);
Status read_visit_file(const std::string& path, visit_file* file);

#endif  // RANDOM_MOVE_VISITS_VISITS_FILE_H_
