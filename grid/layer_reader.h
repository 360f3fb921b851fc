// Reading the layers that lie on the landscape beside its fitness: a patch
// file (a patch id for every cell) and a mortality file (a chance of death
// for every cell). Both are in the matrix file format, one row per line,
// fields separated by single spaces, and of the landscape's shape, frame
// included. Faults are named by file, line and field, in the matrix
// reader's words where the fault is the same:
//   p.txt line 3 field 2: "1.5" is not a patch id: ids are 0 (no patch) or
//     whole numbers from 1 to 2147483647
//   p.txt line 1 field 2: "7" is on the border: the patches need a frame of 0
//   m.txt line 3 field 2: parsing "abc": invalid syntax
//   m.txt line 2 field 2: "1.5" is not a chance: chances lie in [0, 1]
//   p.txt line 4: 2 fields, but the landscape's lines have 3 fields
//   p.txt: 4 lines, but the landscape has 5 lines
// Patch ids are decimal digits alone; chances take the fitness values'
// grammar (base/parse_float.h), NaN refused.
//
// Values only: safe on any thread.
#ifndef RANDOM_MOVE_GRID_LAYER_READER_H_
#define RANDOM_MOVE_GRID_LAYER_READER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "grid/grid_shape.h"

// The largest patch id.
inline constexpr int64_t kLargestPatchId = 2147483647;

// The words after "NAME line L field F: " for a bad patch id or chance as
// written (`text`), used by the readers and by the checks of arrays
// (connectivity/fates.h), so that every door says the same.
std::string patch_id_fault(std::string_view text);
std::string patch_frame_fault(std::string_view text);
std::string chance_fault(std::string_view text);
// "NAME line L field F: " for the cell at (row, column) of a layer.
std::string cell_place(std::string_view name, int64_t row, int64_t column);

// The layers from their text, or from the file at `path` (read whole).
// `landscape` is the shape the layer must have. *out gets rows x columns
// values, row by row.
Status parse_patch_layer(std::string_view text, std::string_view path, grid_shape landscape,
                         std::vector<int32_t>* out);
Status read_patch_layer(const std::string& path, grid_shape landscape, std::vector<int32_t>* out);
Status parse_mortality_layer(std::string_view text, std::string_view path, grid_shape landscape,
                             std::vector<double>* out);
Status read_mortality_layer(const std::string& path, grid_shape landscape,
                            std::vector<double>* out);

#endif  // RANDOM_MOVE_GRID_LAYER_READER_H_
