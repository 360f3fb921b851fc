// What random_move_gis export -links reads besides the raster: the
// connectivity table that random_move_density -connectivity writes
// (connectivity/link_counts.h has its columns), and the centre of every
// patch of a patch file, where the table's lines begin and end.
//
// Values only: safe on any thread.
#ifndef RANDOM_MOVE_GIS_LINKS_TABLE_H_
#define RANDOM_MOVE_GIS_LINKS_TABLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/status.h"
#include "connectivity/link_counts.h"
#include "grid/grid_shape.h"

// The rows of the table's text, read from `path` (named in errors): the
// header line exactly as written, then one row of eleven fields a line,
// integers where the table writes integers, numbers elsewhere. Faults name
// the line and field:
//   c.csv line 3 field 2: "x" is not a whole number
//   c.csv line 1: not the header of a connectivity table: "a,b"
Status parse_links_table(std::string_view text, std::string_view path, std::vector<link_row>* rows);
Status read_links_table(const std::string& path, std::vector<link_row>* rows);

// A patch's centre, in cells: the mean row and column of its cells'
// centres, counted from the first cell inside the frame (a cell's centre is
// at row + 0.5, column + 0.5), and how many cells it has.
struct patch_centre {
  double row = 0;
  double column = 0;
  int64_t cells = 0;
};

// The centre of every patch of a framed patch grid of `shape`.
std::unordered_map<int64_t, patch_centre> patch_centres(const std::vector<int32_t>& patches,
                                                        grid_shape shape);

#endif  // RANDOM_MOVE_GIS_LINKS_TABLE_H_
