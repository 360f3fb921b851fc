// The picture of a run: two panels, the landscape with the first paths
// drawn over it (each its last moves, older ones fainter, its start and
// end marked) and the visits of every cell on a log scale, each with its
// title, its row and column axes in the interior coordinates of the
// trajectory files, and its colour bar; below them a legend of the cells
// the colour maps leave out and of the drawn paths' points. Drawn through
// cairo, so the same drawing makes a PNG, an SVG or a PDF.
#ifndef RANDOM_MOVE_PLOT_PICTURE_H_
#define RANDOM_MOVE_PLOT_PICTURE_H_

#include <cairo.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "plot/blocks.h"
#include "plot/colormap.h"
#include "plot/path_trace.h"
#include "plot/ticks.h"

inline constexpr int kSmallestSize = 300;
inline constexpr int kLargestSize = 10000;

struct legend_entry {
  // A swatch of a cell colour, a path's line and end mark, a note, or a
  // sample of the start mark (filled false) or the end mark (true).
  enum kind_t { kSwatch, kPath, kNote, kMark } kind = kNote;
  rgb colour;
  std::string text;
  double x = 0;  // left end of the entry
  double y = 0;  // middle of its row
  mark_shape shape = mark_shape::kCircle;
  bool filled = true;
  bool own_row = false;  // begins a row of its own
};

// The paths the legend names: the points drawn, and which of their moves.
struct path_key {
  std::vector<int64_t> points;
  int64_t window = kDefaultWindow;  // the last moves drawn; 0: all of them
  int64_t moves = 0;                // -moves: of the first moves; 0: all of them
};

// The legend's words for the drawn moves, e.g. "paths (the last 500 moves,
// older ones fainter) of points:".
std::string path_heading(const path_key& key);

// Where the landscape lies on the map, when it came from a georeferenced
// raster (random_move_gis import writes the raster's cells as the matrix's
// interior): the axes then count map coordinates, and the coordinate system
// is named under the picture.
struct map_frame {
  // GDAL's six coefficients, from the raster's cells to the map: x = t[0] +
  // column * t[1] + row * t[2], y = t[3] + column * t[4] + row * t[5].
  std::array<double, 6> transform = {0, 1, 0, 0, 0, 1};
  std::string x_title = "x";  // the axes' titles, with their units
  std::string y_title = "y";
  std::string crs = "none";  // the coordinate system's name
};

// A tick of an axis: `at` pixels from the panel's left side (across) or top
// (down).
struct axis_tick {
  double at = 0;
  tick_label label;
};

// Where everything stands, in pixels for a PNG and in points for an SVG
// or a PDF. Panel places are their top left corners.
struct picture_layout {
  block_grid blocks;
  bool stacked = false;  // the visits panel under the landscape, not beside it
  double font_size = 0;
  double line_width = 0;     // of paths, at their newest moves
  double marker_radius = 0;  // of start and end marks
  double hairline = 1;       // frames, ticks and outlines
  double tick_length = 0;
  double bar_width = 0;
  double bar_height = 0;
  double bar_gap = 0;  // from a panel's right side to its bar
  double landscape_left = 0, landscape_top = 0;
  double visits_left = 0, visits_top = 0;
  std::vector<legend_entry> legend;
  // Both panels' axes: in interior cells, or on the map.
  std::vector<axis_tick> row_ticks, column_ticks;
  std::string row_title, column_title;
  int width = 0;
  int height = 0;

  // The centre of a block, from the picture's top left corner.
  double block_x(double panel_left, int64_t block) const {
    return panel_left + (double(block % blocks.columns) + 0.5) * blocks.cell_size;
  }
  double block_y(double panel_top, int64_t block) const {
    return panel_top + (double(block / blocks.columns) + 0.5) * blocks.cell_size;
  }
};

// `size` (kSmallestSize to kLargestSize) bounds the longer side; `paths`
// are the drawn paths, for the legend; `map`, if not null, where the
// landscape lies on the map.
picture_layout plan_picture(grid_shape grid, int size, const path_key& paths,
                            const map_frame* map = nullptr);

// A figure as a journal prints it across two columns: kPrintWidth pt
// (180 mm) wide, at most kPrintHeight pt high, its text 7 to 9 pt; for an
// SVG or a PDF drawn at its own size.
inline constexpr int kPrintWidth = 510;
inline constexpr int kPrintHeight = 567;
picture_layout plan_print_picture(grid_shape grid, const path_key& paths,
                                  const map_frame* map = nullptr);

struct picture_content {
  const block_fitness* fitness = nullptr;
  const std::vector<uint64_t>* visits = nullptr;  // per block
  const std::vector<traced_path>* paths = nullptr;
};

// Where path number `path` of `paths` is drawn against the blocks' centres:
// each a little off them in a direction of its own, so that two points
// that walked the same steps show side by side, where blocks are large
// enough to hold that (else on the centres).
struct point_offset {
  double x = 0;
  double y = 0;
};
point_offset path_offset(const picture_layout& layout, std::size_t path, std::size_t paths);

// The colour of a landscape block (on the landscape's ramp), and of a
// visits block (on viridis).
rgb landscape_colour(const block_fitness& fitness, std::size_t block);
rgb visits_colour(const block_fitness& fitness, uint64_t visits, uint64_t highest,
                  std::size_t block);

void draw_picture(cairo_t* cr, const picture_layout& layout, const picture_content& content);

#endif  // RANDOM_MOVE_PLOT_PICTURE_H_
