// One pass of the exact propagation over one tile: several moves of the
// distribution at once, through the cache. The pass reads the distribution
// at the start of the pass on the tile's box and a halo of one cell a move
// around it, and writes the distribution after the pass, and adds each
// move's distribution to the visits, on the box alone. The halo shrinks by
// a cell each move, so that what the last move needs is all in the pass.
//
// The rows of the pass are swept from top to bottom: when row q of the
// start is read, move 1 of row q - 1 can be taken, then move 2 of row
// q - 2, and so on, so that a pass holds only three rows of each move and
// the slot counts of the rows in flight, a few hundred kilobytes for a box
// a few hundred cells wide, whatever its height.
//
// The law. A direction's chance in a cell is its number of slots in the
// cell's compact table (engine/cell_tables.h) over shift_size; a zero
// cell's slots all stay, so its mass stays. The mass of cell j after a
// move is the sum of the nine inflows mass(i) x slots(i, direction) into j
// (from the cell below by top, from the cell above by bottom, from the
// right by left, from the left by right, j's own stay, then from below
// left by rightTop, below right by leftTop, above left by rightBottom,
// above right by leftBottom), each product rounded, added in pairs in one
// fixed order (exact/tile_pass.cpp), each addition rounded, then divided by
// shift_size, rounded once. So every cell's value depends on the inputs
// alone, not on the tiles or threads; and the points on a zero cell, a
// whole number, stay exactly (m x shift_size / shift_size is m). Slot
// counts up to 2^53 are exact in doubles, and so is shift_size; beyond,
// both are rounded to the nearest double.
//
// Deaths. When the plan has chances of death, each move's value v of a
// cell (the sum above) is counted as the cell's visit, then d = v x p (p
// the cell's chance, rounded) is its deaths of that move and v - d
// (rounded) what moves on: the same operations on every cell, p = 0
// included (v x 0 is 0 and v - 0 is v, so a cell without a chance keeps
// its bits). Each move's d is added to the cell's deaths on the box, as
// its v is to the visits.
//
// Cells of the frame never change: their mass stays, and no slot leads
// onto a zero cell. (Their chances of death are not applied here: mass on
// the frame never leaves its cell, so the caller takes it apart.)
#ifndef RANDOM_MOVE_EXACT_TILE_PASS_H_
#define RANDOM_MOVE_EXACT_TILE_PASS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/cell_tables.h"
#include "exact/reach_map.h"

// What every tile of one pass shares: the tables of at least the cells the
// pass reads (the box and halo of each tile), the distribution before
// (`in`, every cell) and after (`out`), the visits. Tiles of one pass
// write disjoint boxes of `out` and `visits` and only read `in`, so any
// number of threads may run the tiles of a pass at once.
template <class End>
struct pass_plan {
  const cell_ends<End>* tables = nullptr;
  int64_t rows = 0;
  int64_t columns = 0;
  int64_t shift_size = 0;
  const double* in = nullptr;
  double* out = nullptr;
  double* visits = nullptr;
  // Chances of death of every cell, in [0, 1], or null (no deaths: the
  // pass is the law alone); and, unless null, the deaths added to, as the
  // visits are (`deaths` is read only with `mortality`).
  const double* mortality = nullptr;
  double* deaths = nullptr;
  int moves = 1;  // 1 or more, at most the growth the tiles were cut for
  // Whether the pass may use AVX2 where the processor has it (the results
  // are the same either way; tests compare the two).
  bool avx2 = true;
};

// What a pass computes: the law, or (for the benchmark's floor) the same
// sweep of the same rows with each cell copied instead of computed.
enum class pass_kind { law, floor };

// A thread's working memory for passes; reused from tile to tile.
class tile_scratch {
 public:
  // At least `bytes`, aligned to 64 bytes.
  void* reserve(std::size_t bytes);

 private:
  std::unique_ptr<double[]> memory_;
  std::size_t size_ = 0;
};

// Runs the pass over `box` (interior cells, not empty).
template <class End>
void run_tile_pass(const pass_plan<End>& plan, const cell_box& box, pass_kind kind,
                   tile_scratch& scratch);

#endif  // RANDOM_MOVE_EXACT_TILE_PASS_H_
