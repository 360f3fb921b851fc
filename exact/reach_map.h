// The interior of a grid cut into tiles, and in each tile the box of cells
// that the mass of the points can have reached so far: it grows by one cell
// in each direction a move, from the start cells, and only those boxes are
// worked on. The boxes are bounding boxes, so they may hold cells the mass
// cannot reach (beyond a wall of zero cells, or between two starts); they
// never miss one.
//
// A value type with no shared state; not thread-safe to change.
#ifndef RANDOM_MOVE_EXACT_REACH_MAP_H_
#define RANDOM_MOVE_EXACT_REACH_MAP_H_

#include <cstdint>
#include <vector>

// Rows [r0, r1) by columns [c0, c1) of the grid.
struct cell_box {
  int64_t r0 = 0, r1 = 0, c0 = 0, c1 = 0;
  bool empty() const { return r0 >= r1 || c0 >= c1; }
  int64_t cells() const { return empty() ? 0 : (r1 - r0) * (c1 - c0); }
  bool operator==(const cell_box&) const = default;
};

class reach_map {
 public:
  // The interior (rows 1 to rows - 2, columns 1 to columns - 2) of a grid
  // cut into about tile_rows x tile_columns tiles, none smaller than
  // min_side along an axis unless the interior is (then one tile spans it).
  reach_map(int64_t rows, int64_t columns, int64_t tile_rows, int64_t tile_columns,
            int64_t min_side);

  // Mass on interior cell (row, column) at the start.
  void add_start(int64_t row, int64_t column);
  // Mass that may be on the cells of `box` (within the interior) from now
  // on, in every tile the box meets: the boxes of `boxes` (one a tile, in
  // tile order, as boxes() holds them) grow to hold it.
  void add_box(const cell_box& box, std::vector<cell_box>* boxes) const;
  // Every box grown by `moves`, at most min_side, within its tile: where the
  // mass can be after that many more moves.
  void grow(int64_t moves);
  // Tile k's box grown from the boxes `from` (one a tile, in tile order)
  // by `moves`: the bounding box of its own and its eight neighbours' boxes,
  // each grown by the moves, within the tile.
  cell_box grown(int64_t k, const std::vector<cell_box>& from, int64_t moves) const;

  // The grid's rows.
  int64_t grid_rows() const { return rows_; }
  int64_t tiles() const { return static_cast<int64_t>(reach_.size()); }
  int64_t tile_grid_rows() const { return static_cast<int64_t>(row_cuts_.size()) - 1; }
  int64_t tile_grid_columns() const { return static_cast<int64_t>(column_cuts_.size()) - 1; }
  const cell_box& reach(int64_t tile) const { return reach_[static_cast<std::size_t>(tile)]; }
  const std::vector<cell_box>& boxes() const { return reach_; }
  // Tile (ty, tx)'s cells: interior cells, plus the frame beside it when it
  // lies on the edge of the interior (with_frame).
  cell_box tile_cells(int64_t ty, int64_t tx, bool with_frame) const;

 private:
  int64_t rows_, columns_;
  std::vector<int64_t> row_cuts_, column_cuts_;  // tile k spans [cuts[k], cuts[k + 1])
  std::vector<cell_box> reach_;                  // row by row of tiles
};

#endif  // RANDOM_MOVE_EXACT_REACH_MAP_H_
