// The messages a run prints on standard output, in the order they come,
// each written out at once (platform/driver_io.h's say): the input phases
// print the first four (driver/input_phases.h), the drivers the walk's and
// the last. Together they make ten lines:
//
//   (empty)
//   Start reading matrix...
//   (empty)
//   Complete! There are 25 entries in matrix
//   (empty)
//   Start reading original coordinates...
//   (empty)
//   Complete!
//   Starting random move...
//   Run complete!
#ifndef RANDOM_MOVE_DRIVER_RUN_MESSAGES_H_
#define RANDOM_MOVE_DRIVER_RUN_MESSAGES_H_

#include <cstddef>
#include <string>

#include "movement/progress.h"

// Once the matrix file is open, before it is read.
inline constexpr char kMatrixBeginsMessage[] = "\nStart reading matrix...\n";

// Once the matrix is read: how many cells the grid has, frame included.
inline std::string matrix_read_message(std::size_t cells) {
  return "\nComplete! There are " + std::to_string(cells) + " entries in matrix\n";
}

// Once the coordinates file is open, before it is read; once it is read.
inline constexpr char kCoordinatesBeginMessage[] = "\nStart reading original coordinates...\n";
inline constexpr char kCoordinatesReadMessage[] = "\nComplete!\n";

// Before the first point moves, with no line end: kWalkBeginsMessage
// (movement/progress.h), whose length the progress line leaves room for.

// Once every point has finished.
inline constexpr char kRunCompleteMessage[] = "\nRun complete!\n";

#endif  // RANDOM_MOVE_DRIVER_RUN_MESSAGES_H_
