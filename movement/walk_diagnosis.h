// What a landscape's shift tables do to a walk that the law alone does not
// show: cells a point can never leave although a neighbour is fit to step
// to, and directions of positive chance that no slot holds, because each
// chance is rounded to a whole number of the -shift_size slots and the
// table is cut at -shift_size. The walk follows its law exactly and goes on
// doing so; this only counts where that law, at this -shift_size, freezes or
// bends the walk, so that a door can say so (a note on a terminal in the
// programs, a warning in the bindings). The tables are those of
// build_shift_table (movement/shift_table.h) from cell_chances
// (movement/step_law.h): the ones every walk draws from.
//
// Pure functions of their arguments: safe to call from any thread.
#ifndef RANDOM_MOVE_MOVEMENT_WALK_DIAGNOSIS_H_
#define RANDOM_MOVE_MOVEMENT_WALK_DIAGNOSIS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "grid/fitness_values.h"

struct walk_diagnosis {
  // Cells of positive fitness with a neighbour of positive fitness whose
  // table holds no slot but stays: a point there never leaves.
  int64_t stuck = 0;
  int64_t first_stuck = -1;            // its cell index, the lowest
  bool first_stuck_overflows = false;  // its nine values sum to no finite number
  // Cells with at least one positive chance, and those of them in which a
  // direction of positive chance has no slot (a stay counts the stays that
  // pad the table).
  int64_t with_chances = 0;
  int64_t losing = 0;
  int64_t first_losing = -1;  // its cell index, the lowest
  unsigned first_lost = 0;    // bit d - 1 set: direction d has no slot there
};

// Looks at every cell of a grid of rows x columns cells (frame included)
// whose eight neighbours lie inside it; cell j has the fitness
// fitness[j * stride] (kSpaceStride for the walk's grid, 1 for plain
// values). Runs on the process's threads.
walk_diagnosis diagnose_walk(const double* fitness, std::ptrdiff_t stride, int64_t rows,
                             int64_t columns, int64_t shift_size);
// The same of plain values of any element type (grid/fitness_values.h),
// each converted to double as it is read.
walk_diagnosis diagnose_walk(fitness_view fitness, int64_t rows, int64_t columns,
                             int64_t shift_size);

// What a door says of a diagnosis: a line for the stuck cells, and one for
// the lost directions when they are lost in at least 10 % of the cells with
// positive chances; "" when there is nothing to say. Each line ends in a
// line feed and names the first cell by the line and field of
// `fitness_name`, as the matrix reader does, and by its position as the
// original coordinates file gives one:
//   3 cells of positive fitness beside one of positive fitness can never be
//   left: no slot of the -shift_size 3 leads to a neighbour, since each
//   chance of moving is below half a slot (the first: m.txt line 2 field 2,
//   position 0 0)
//   95 of the 100 cells with positive chances (95 %) lose a direction of
//   positive chance to the -shift_size 7: ... (the first: m.txt line 2
//   field 2, position 0 0, loses rightBottom and leftBottom)
std::string diagnosis_text(const walk_diagnosis& diagnosis, int64_t columns, int64_t shift_size,
                           std::string_view fitness_name);

// diagnosis_text of diagnose_walk, each line begun with `line_start` (the
// programs' "note: ").
std::string walk_diagnosis_text(const double* fitness, std::ptrdiff_t stride, int64_t rows,
                                int64_t columns, int64_t shift_size, std::string_view fitness_name,
                                std::string_view line_start = "");
std::string walk_diagnosis_text(fitness_view fitness, int64_t rows, int64_t columns,
                                int64_t shift_size, std::string_view fitness_name,
                                std::string_view line_start = "");

#endif  // RANDOM_MOVE_MOVEMENT_WALK_DIAGNOSIS_H_
