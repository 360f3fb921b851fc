// Reading the original coordinates file: one start position per line, row
// and column as decimal integers separated by a space, turned into the cell
// index (x + 1) * width + (y + 1) on a grid `width` cells wide (random_move
// passes `colum`, the width it read the matrix with).
#ifndef RANDOM_MOVE_GRID_COORDINATE_READER_H_
#define RANDOM_MOVE_GRID_COORDINATE_READER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "grid/grid_shape.h"
#include "platform/line_pieces.h"

// A start position whose index does not fit in 64 bits lies nowhere: it gets
// this index, which is outside every grid.
inline constexpr int64_t kNowhere = INT64_MIN;

struct start_position {
  int64_t x = 0;
  int64_t y = 0;
};

// Ok when `start`, from line `line` of `path`, lies on `grid`: a point
// starting off it would start on a cell of the next row, or outside the
// cells. Otherwise "PATH line N: start position X Y lies outside the grid,
// whose x runs from -1 to R and y from -1 to C".
Status start_on_grid(std::string_view path, int64_t line, const start_position& start,
                     grid_shape grid);

// Reads every line of `fd`; fields after the second are ignored.
Status read_coordinate(int fd, std::string_view path, int64_t width,
                       std::vector<int64_t>* original_pos, std::vector<start_position>* positions);

// The same on bytes already in memory, on every CPU or by a plan.
Status parse_coordinates(std::string_view text, std::string_view path, int64_t width,
                         std::vector<int64_t>* original_pos,
                         std::vector<start_position>* positions);
Status parse_coordinates(std::string_view text, std::string_view path, int64_t width,
                         std::vector<int64_t>* original_pos, std::vector<start_position>* positions,
                         const parse_plan& plan);

#endif  // RANDOM_MOVE_GRID_COORDINATE_READER_H_
