// The picture of a run: the landscape with the first paths drawn over it,
// and beside it the visit density on a log scale with its colour bar. Small
// grids are scaled up by whole pixels per cell; large ones are scaled down
// by averaging square blocks of cells, so the picture keeps to its size.
#ifndef RANDOM_MOVE_PLOT_PICTURE_H_
#define RANDOM_MOVE_PLOT_PICTURE_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "trajectory/density.h"
#include "plot/image.h"
#include "trajectory/trajectory_reader.h"

inline constexpr rgb kBackground = {255, 255, 255};
inline constexpr rgb kZeroCell = {24, 24, 24};   // fitness 0: never entered
inline constexpr rgb kUnvisited = {96, 96, 96};  // open, but no point stood there
inline constexpr rgb kInk = {0, 0, 0};           // numbers, ticks, path outlines
inline constexpr rgb kMarkerRing = {255, 255, 255};

inline constexpr int kSmallestSize = 100;
inline constexpr int kLargestSize = 10000;

struct pixel {
  int x = 0;
  int y = 0;
};

// Where everything stands. Panel coordinates count from a panel's top left
// corner; picture coordinates from the picture's.
struct picture_layout {
  grid_shape grid;
  int64_t block = 1;    // cells per pixel along a side, when scaled down
  int cell_pixels = 1;  // pixels per cell along a side, when scaled up
  // The grid in blocks: one entry of the landscape and density per block.
  int64_t coarse_rows = 0;
  int64_t coarse_columns = 0;

  int panel_width = 0;
  int panel_height = 0;
  int landscape_left = 0;
  int density_left = 0;
  int panel_top = 0;
  int bar_left = 0;
  int bar_top = 0;
  int bar_width = 0;
  int bar_height = 0;
  int tick_length = 2;
  int labels_left = 0;
  int font_scale = 1;
  int line_width = 1;
  int marker_radius = 3;
  int width = 0;
  int height = 0;

  // The block holding a cell of the grid.
  int64_t coarse_of(int64_t cell) const {
    return (cell / grid.columns / block) * coarse_columns + (cell % grid.columns) / block;
  }
  // The centre of a block, in panel coordinates.
  pixel centre_of_coarse(int64_t coarse) const {
    return {int(coarse % coarse_columns) * cell_pixels + cell_pixels / 2,
            int(coarse / coarse_columns) * cell_pixels + cell_pixels / 2};
  }
};

// `size` (kSmallestSize to kLargestSize) bounds the longer side.
picture_layout plan_picture(grid_shape grid, int size);

// One colour per block: viridis from the lowest to the highest block mean,
// or kZeroCell where zero cells are more than half of the block. The mean
// is taken over the non-zero cells, so walls do not darken their sides.
std::vector<rgb> render_landscape(std::span<const dot_t> space, const picture_layout& layout);

// Draws paths into a layer of the landscape panel as they are read, one
// batch of positions at a time; each path segment is drawn once however
// often the walk runs along it.
class path_painter {
 public:
  explicit path_painter(const picture_layout& layout);

  // Starts path number `path`; its first position gets the start mark.
  void begin(int path);
  void add(std::span<const int64_t> cells);

  struct start_mark {
    pixel centre;
    int path = 0;
  };
  // 0 where no path passes, else the path number + 1; panel-sized.
  const std::vector<uint32_t>& layer() const { return layer_; }
  const std::vector<start_mark>& starts() const { return starts_; }

 private:
  void segment(int64_t from, int64_t to);
  void stamp_line(pixel from, pixel to);
  // Marks the layer in [left, right) x [top, bottom), clipped to the panel.
  void fill(int left, int top, int right, int bottom);

  const picture_layout& layout_;
  std::vector<uint32_t> layer_;
  std::vector<start_mark> starts_;
  // Which of a block's four forward neighbour segments this path has drawn,
  // valid where generation_ holds the current path's number + 1.
  std::vector<uint8_t> drawn_;
  std::vector<uint32_t> generation_;
  int path_ = -1;
  bool fresh_ = false;  // no position of the current path seen yet
  int64_t last_cell_ = -1;
  int64_t last_coarse_ = -1;
};

// log(count) / log(highest count), the position on the colour bar.
double density_scale(uint64_t count, uint64_t highest);

// "1" to "999999" as they are, larger counts as "2.3e7".
std::string bar_label(uint64_t count);

// Puts the parts together into the finished picture.
image compose_picture(const picture_layout& layout, const std::vector<rgb>& landscape,
                      const path_painter& paths, const visit_density& density);

#endif  // RANDOM_MOVE_PLOT_PICTURE_H_
