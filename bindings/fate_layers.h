// The layers beside a binding's landscape, as a user hands them over: patch
// ids and chances of death in arrays or matrices of any numeric type,
// brought to what the walk with fates takes (connectivity/fates.h): int32
// ids and double chances of the landscape's shape. The faults are the
// patch file's, in its words (grid/layer_reader.h), so that an array and a
// file with the same bad value are refused alike; the cell is named by
// line and field, counted from 1 as the file's are.
//
// Values only: safe on any thread.
#ifndef RANDOM_MOVE_BINDINGS_FATE_LAYERS_H_
#define RANDOM_MOVE_BINDINGS_FATE_LAYERS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "grid/grid_shape.h"

// "patches has 3 rows and 4 columns, but the landscape has 5 and 6", or ""
// when the shapes agree.
std::string layer_shape_fault(std::string_view name, grid_shape layer, grid_shape landscape);

// Patch ids from `rows` x `columns` doubles row by row (a binding's ids of
// any type, each read as a double: exact for every id): every value must be
// a whole number from 0 to 2147483647, NaN refused.
Status patch_ids_of(const double* values, grid_shape shape, std::string_view name,
                    std::vector<int32_t>* ids);

#endif  // RANDOM_MOVE_BINDINGS_FATE_LAYERS_H_
