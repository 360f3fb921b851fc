// The start cell of the point behind each trajectory file: the run does not
// write a point's start into its file, so a program that reads a finished
// run takes it from the run's coordinates file, by the K of pK.txt.
#ifndef RANDOM_MOVE_TRAJECTORY_START_CELLS_H_
#define RANDOM_MOVE_TRAJECTORY_START_CELLS_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "grid/grid_shape.h"

// Reads `coordinate_path` and gives, for each of `files` in order, its
// point's start as a cell index of `shape`. Refuses a file whose name is no
// pK.txt, a point with no line in the coordinates file, and a start off the
// grid, before any trajectory is read.
Status start_cells(const std::string& coordinate_path, std::span<const std::string> files,
                   grid_shape shape, std::vector<int64_t>* starts);

#endif  // RANDOM_MOVE_TRAJECTORY_START_CELLS_H_
