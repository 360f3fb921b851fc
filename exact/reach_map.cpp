// Tiles of near-equal sides, and the growth of the reach boxes: a tile's new
// box is the bounding box of its 3 x 3 neighbours' boxes, each grown by the
// moves, cut to the tile. No tile is thinner than the growth, so a box two
// tiles away cannot reach across the tile between.
#include "exact/reach_map.h"

#include <algorithm>

namespace {

// n cells from `first` cut into about n / side pieces, none below min_side
// unless n itself is.
std::vector<int64_t> cuts(int64_t first, int64_t n, int64_t side, int64_t min_side) {
  // Rounded up: 1000 cells at side 67 give 1066 / 67 = 15 pieces. The inner max keeps a side of 0
  // from dividing by zero.
  int64_t pieces = std::max<int64_t>(1, (n + side - 1) / std::max<int64_t>(side, 1));
  // Rounded down, so n / pieces stays at or above min_side: 10 cells with min_side 8 make one
  // piece, whatever the side.
  pieces = std::min(pieces, std::max<int64_t>(1, n / std::max<int64_t>(min_side, 1)));
  std::vector<int64_t> at;
  // Multiplying before dividing spreads the remainder over the pieces and ends exactly at first +
  // n: 1000 cells in 15 pieces from 1 cut at 1, 67, 134 and so on to 1001.
  for (int64_t k = 0; k <= pieces; ++k) at.push_back(first + n * k / pieces);
  return at;
}

}  // namespace

reach_map::reach_map(int64_t rows, int64_t columns, int64_t tile_rows, int64_t tile_columns,
                     int64_t min_side)
    : rows_(rows), columns_(columns) {
  const int64_t inner_rows = std::max<int64_t>(0, rows - 2);
  const int64_t inner_columns = std::max<int64_t>(0, columns - 2);
  // A single cut on each axis means zero tiles, so the loops over tiles do nothing; no start may
  // be added to such a map.
  if (inner_rows == 0 || inner_columns == 0) {
    row_cuts_ = {1};
    column_cuts_ = {1};
    return;
  }
  row_cuts_ = cuts(1, inner_rows, tile_rows, min_side);
  column_cuts_ = cuts(1, inner_columns, tile_columns, min_side);
  reach_.resize(static_cast<std::size_t>(tile_grid_rows() * tile_grid_columns()));
}

void reach_map::add_start(int64_t row, int64_t column) {
  // The last cut at or below the row opens its tile: with cuts 1, 67, 134, row 67 falls in tile 1.
  // Row 0 would give -1, hence the need for an interior cell.
  const auto ty = std::upper_bound(row_cuts_.begin(), row_cuts_.end(), row) - row_cuts_.begin() - 1;
  const auto tx =
      std::upper_bound(column_cuts_.begin(), column_cuts_.end(), column) - column_cuts_.begin() - 1;
  cell_box& box = reach_[static_cast<std::size_t>(ty * tile_grid_columns() + tx)];
  if (box.empty()) {
    box = {row, row + 1, column, column + 1};
  } else {
    box = {std::min(box.r0, row), std::max(box.r1, row + 1), std::min(box.c0, column),
           std::max(box.c1, column + 1)};
  }
}

// Changes only the caller's vector, which must hold tiles() boxes, and leaves the map's own reach
// as it was.
void reach_map::add_box(const cell_box& box, std::vector<cell_box>* boxes) const {
  for (int64_t ty = 0; ty < tile_grid_rows(); ++ty) {
    for (int64_t tx = 0; tx < tile_grid_columns(); ++tx) {
      const cell_box tile = tile_cells(ty, tx, false);
      const cell_box cut{std::max(box.r0, tile.r0), std::min(box.r1, tile.r1),
                         std::max(box.c0, tile.c0), std::min(box.c1, tile.c1)};
      if (cut.empty()) continue;
      cell_box& into = (*boxes)[static_cast<std::size_t>(ty * tile_grid_columns() + tx)];
      // An empty box is replaced, not merged: its zeros would pull the minimum corner to 0.
      into = into.empty() ? cut
                          : cell_box{std::min(into.r0, cut.r0), std::max(into.r1, cut.r1),
                                     std::min(into.c0, cut.c0), std::max(into.c1, cut.c1)};
    }
  }
}

cell_box reach_map::tile_cells(int64_t ty, int64_t tx, bool with_frame) const {
  const auto y = static_cast<std::size_t>(ty), x = static_cast<std::size_t>(tx);
  cell_box box{row_cuts_[y], row_cuts_[y + 1], column_cuts_[x], column_cuts_[x + 1]};
  // A tile can lie on several edges at once; a lone tile takes in the whole frame.
  if (with_frame) {
    if (ty == 0) box.r0 = 0;
    if (ty == tile_grid_rows() - 1) box.r1 = rows_;
    if (tx == 0) box.c0 = 0;
    if (tx == tile_grid_columns() - 1) box.c1 = columns_;
  }
  return box;
}

cell_box reach_map::grown(int64_t k, const std::vector<cell_box>& from, int64_t moves) const {
  const int64_t ny = tile_grid_rows(), nx = tile_grid_columns();
  const int64_t ty = k / nx, tx = k % nx;
  const cell_box tile = tile_cells(ty, tx, false);
  cell_box box;
  for (int64_t y = std::max<int64_t>(ty - 1, 0); y <= std::min(ty + 1, ny - 1); ++y) {
    for (int64_t x = std::max<int64_t>(tx - 1, 0); x <= std::min(tx + 1, nx - 1); ++x) {
      const cell_box& near = from[static_cast<std::size_t>(y * nx + x)];
      // Without this, an empty box {0, 0, 0, 0} grown by 2 would span -2 to 2 and put mass in the
      // first tile that no start sent there.
      if (near.empty()) continue;
      // For example, a neighbour's rows [60, 66) grown by 16 and cut to a tile of rows [67, 134)
      // leave [67, 82).
      const cell_box cut{std::max(near.r0 - moves, tile.r0), std::min(near.r1 + moves, tile.r1),
                         std::max(near.c0 - moves, tile.c0), std::min(near.c1 + moves, tile.c1)};
      if (cut.empty()) continue;
      box = box.empty() ? cut
                        : cell_box{std::min(box.r0, cut.r0), std::max(box.r1, cut.r1),
                                   std::min(box.c0, cut.c0), std::max(box.c1, cut.c1)};
    }
  }
  return box;
}

void reach_map::grow(int64_t moves) {
  // Grown into a second vector, since every tile must read its neighbours' boxes from before the
  // step; in place, a later tile would grow from an already grown box and reach too far.
  std::vector<cell_box> next(reach_.size());
  for (int64_t k = 0; k < tiles(); ++k) next[static_cast<std::size_t>(k)] = grown(k, reach_, moves);
  reach_ = std::move(next);
}
