// The visit files' readers: the counts of random_move_density's visits
// files (text in the fitness matrix format, or uint64 .npy by the name) and
// -exact's float64 values (visits/values_file.h), as random_move_gis and the
// Python and R readers take them. Apart from the writers (visits_file.h),
// so that a door that only reads them needs no output machinery. The
// functions keep no state: calls on different files may run at the same
// time.
#ifndef RANDOM_MOVE_VISITS_VISITS_READER_H_
#define RANDOM_MOVE_VISITS_VISITS_READER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

// Whether `path` names a .npy file: ends in .npy, in any case (v.NPY).
bool is_npy_path(std::string_view path);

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

#endif  // RANDOM_MOVE_VISITS_VISITS_READER_H_
