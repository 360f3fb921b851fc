#include "plot/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "plot/ticks.h"
#include "trajectory/trajectory_reader.h"

// How a failing expectation shows a step.
void PrintTo(const path_step& s, std::ostream* out) {
  *out << s.from << "->" << s.to << " at move " << s.move;
}

namespace {

space_t landscape_of(const std::vector<double>& values) {
  space_t space(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) space[i].fitness = values[i];
  return space;
}

// A 3 by 4 interior in its zero frame, one wall cell of 0 inside, values 1
// to 11, and three walks of which the first two are drawn; the second is
// drawn only for its first two positions.
class Picture : public ::testing::Test {
 protected:
  static constexpr grid_shape kGrid = {5, 6};

  struct walk {
    const char* text;
    int64_t positions;  // traced; 0: not drawn
  };

  void SetUp() override {
    render({{"0,0\n0,1\n", 100}, {"2,3\n2,2\n2,1\n2,0\n", 2}, {"1,0\n1,0\n1,0\n", 0}}, 0);
  }

  // Draws the walks, the paths each of its last `window` moves.
  void render(const std::vector<walk>& walks, int64_t window) {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    const space_t space = landscape_of({
        0, 0, 0, 0,  0,  0,  //
        0, 1, 2, 3,  4,  0,  //
        0, 5, 0, 6,  7,  0,  //
        0, 8, 9, 10, 11, 0,  //
        0, 0, 0, 0,  0,  0,  //
    });
    path_key key;
    key.window = window;
    for (std::size_t k = 0; k < walks.size(); ++k) {
      if (walks[k].positions > 0) key.points.push_back(int64_t(k));
    }
    layout_ = plan_picture(kGrid, 2000, key);
    fitness_ = average_blocks(space, layout_.blocks);
    visit_density density(kGrid);
    path_tracer tracer(layout_.blocks, window);
    trajectory_reader reader(kGrid, 0);
    for (std::size_t k = 0; k < walks.size(); ++k) {
      const bool drawn = walks[k].positions > 0;
      if (drawn) tracer.begin(int64_t(k), walks[k].positions);
      Status status = reader.parse(walks[k].text, "p.txt", [&](std::span<const int64_t> cells) {
        density.add(cells);
        if (drawn) tracer.add(cells);
      });
      ASSERT_TRUE(status.is_ok()) << status.message();
    }
    tracer.finish();
    visits_ = sum_blocks(density, layout_.blocks);
    paths_ = tracer.paths();

    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout_.width, layout_.height);
    cairo_t* cr = cairo_create(surface_);
    draw_picture(cr, layout_, {&fitness_, &visits_, &paths_});
    ASSERT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  void TearDown() override {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
  }

  // The pixel whose area holds (x, y).
  rgb pixel(double x, double y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const auto word = *reinterpret_cast<const uint32_t*>(data + int(y) * stride + int(x) * 4);
    return {uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
  }
  // A point of cell (full row, column) in the landscape or visits panel,
  // `dx` and `dy` in cell sizes from its centre.
  rgb landscape_at(int row, int column, double dx = 0, double dy = 0) const {
    const double k = layout_.blocks.cell_size;
    return pixel(layout_.landscape_left + (column + 0.5 + dx) * k,
                 layout_.landscape_top + (row + 0.5 + dy) * k);
  }
  // The same, from where path `path` passes the cell's centre, `dx` and
  // `dy` in pixels.
  rgb path_at(std::size_t path, int row, int column, double dx = 0, double dy = 0) const {
    const double k = layout_.blocks.cell_size;
    const point_offset off = path_offset(layout_, path, paths_.size());
    return pixel(layout_.landscape_left + (column + 0.5) * k + off.x + dx,
                 layout_.landscape_top + (row + 0.5) * k + off.y + dy);
  }
  // What lies along a line from where path `path` passes the centre of
  // cell (row, column), moved by (dx, dy) pixels, towards (ux, uy), for up
  // to three marks' sizes: its runs of the cell's colour (L), of the
  // path's colour (P), of what is darker than both (C, the casing), of
  // what is lighter than both (W, a mark's white halo), without other colours (the smoothed edges
  // between). Black, path 0's colour, reads as P.
  std::string scan(std::size_t path, int row, int column, double dx, double dy, double ux,
                   double uy) const {
    const rgb cell = landscape_at(row, column, 0.45, 0.45);
    const rgb colour = path_colour(int(path));
    std::string runs;
    for (double t = 0; t < 3 * layout_.marker_radius; t += 0.25) {
      const rgb c = path_at(path, row, column, dx + ux * t, dy + uy * t);
      char kind = '?';
      if (c == cell) {
        kind = 'L';
      } else if (colour_difference(c, colour) < 6) {
        kind = 'P';
      } else if (lightness(c) < std::min(lightness(cell), lightness(colour)) - 15) {
        kind = 'C';
      } else if (lightness(c) > std::max(lightness(cell), lightness(colour)) + 3) {
        kind = 'W';
      }
      if (kind != '?' && (runs.empty() || runs.back() != kind)) runs += kind;
    }
    return runs;
  }
  rgb visits_at(int row, int column) const {
    const double k = layout_.blocks.cell_size;
    return pixel(layout_.visits_left + (column + 0.5) * k, layout_.visits_top + (row + 0.5) * k);
  }
  // The picture's pixels of near-black ink.
  int dark_pixels() const {
    int count = 0;
    for (int y = 0; y < layout_.height; ++y) {
      for (int x = 0; x < layout_.width; ++x) {
        const rgb c = pixel(x, y);
        count += c.r < 64 && c.g < 64 && c.b < 64;
      }
    }
    return count;
  }

  picture_layout layout_;
  block_fitness fitness_;
  std::vector<uint64_t> visits_;
  std::vector<traced_path> paths_;
  cairo_surface_t* surface_ = nullptr;
};

TEST_F(Picture, LandscapeRunsFromLowestToHighestWithZeroCellsApart) {
  ASSERT_EQ(layout_.blocks.block, 1);
  ASSERT_GT(layout_.blocks.cell_size, 6 * layout_.marker_radius);
  // Off the cell centres, where no path or mark lies.
  EXPECT_EQ(landscape_at(3, 1, 0.3, 0.3), landscape_ramp_at(0.7));  // 8
  EXPECT_EQ(landscape_at(3, 4, 0.3, 0.3), landscape_ramp()[255]);   // 11, the highest
  EXPECT_EQ(landscape_at(1, 4, 0.3, 0.3), landscape_ramp_at(0.3));  // 4
  EXPECT_EQ(landscape_at(2, 3, 0.3, 0.3), landscape_ramp_at(0.5));  // 6
  EXPECT_EQ(landscape_at(1, 1, 0.3, 0.3), landscape_ramp()[0]);     // 1, the lowest
  EXPECT_EQ(landscape_at(2, 2, 0.3, 0.3), kZeroCell);               // the wall
  EXPECT_EQ(landscape_at(0, 0), kZeroCell);                         // the frame
  EXPECT_EQ(landscape_at(4, 5), kZeroCell);
}

TEST_F(Picture, PathsShowOverTheLandscapeOnlyForTheirDrawnMoves) {
  // Two paths, drawn apart.
  const point_offset a = path_offset(layout_, 0, 2), b = path_offset(layout_, 1, 2);
  EXPECT_GT(std::hypot(a.x - b.x, a.y - b.y), 4 * layout_.line_width);
  // Path 0 runs from cell (1, 1) to (1, 2), in black over its black
  // casing, and beside it the landscape shows.
  const double k = layout_.blocks.cell_size;
  EXPECT_EQ(path_at(0, 1, 1, 0.3 * k), path_colour(0));
  EXPECT_EQ(path_at(0, 1, 1, 0.3 * k, 2.5 * layout_.line_width), landscape_ramp()[0]);
  // Path 1 is drawn for two positions, (3, 4) to (3, 3), in its colour
  // over the casing (from its middle down: colour, casing, cell), and not
  // on to (3, 2) and (3, 1).
  EXPECT_EQ(scan(1, 3, 3, 0.35 * k, 0, 0, 1), "PCL");  // no halo
  EXPECT_EQ(path_at(1, 3, 3, -0.35 * k), landscape_ramp_at(0.9));
  EXPECT_EQ(path_at(1, 3, 2, 0.35 * k), landscape_ramp_at(0.8));
  EXPECT_EQ(path_at(1, 3, 2, -0.35 * k), landscape_ramp_at(0.8));
}

// The start is a ring in the path's colour through which its cell shows,
// the end a disc of it; both cased.
TEST_F(Picture, EachPathIsMarkedAtItsStartAndItsEnd) {
  ASSERT_EQ(paths_.size(), 2u);
  // Upwards from the start, clear of the line that leaves it: the start
  // cell, the ring in its casing, a halo, the start cell again.
  const double clear = -(layout_.line_width + 2 * layout_.hairline);
  EXPECT_EQ(scan(1, 3, 4, 0, clear, 0, -1), "LCPCWL");
  EXPECT_EQ(scan(0, 1, 1, 0, clear, 0, -1), "LPWL");  // black in black
  // From the end upwards: its disc, the disc's edge, a halo, the cell.
  EXPECT_EQ(scan(1, 3, 3, 0, 0, 0, -1), "PCWL");
  EXPECT_EQ(scan(0, 1, 2, 0, 0, 0, -1), "PWL");
  EXPECT_EQ(paths_[0].end_block, 8);
  EXPECT_EQ(paths_[1].end_block, 21);
}

// A path of four cells in a row of the landscape, (1, 1) to (1, 4), drawn
// for its last two moves: the first step is left out, the second fainter
// than the third.
TEST_F(Picture, OlderMovesFadeAndThoseBeforeTheWindowAreLeftOut) {
  render({{"0,0\n0,1\n0,2\n0,3\n", 100}}, 2);
  ASSERT_EQ(paths_.size(), 1u);
  EXPECT_EQ(path_offset(layout_, 0, 1).x, 0);  // one path: on the centres
  const double k = layout_.blocks.cell_size;
  const rgb first = path_at(0, 1, 1, k / 2), second = path_at(0, 1, 2, k / 2),
            third = path_at(0, 1, 3, k / 2);
  EXPECT_EQ(first, landscape_at(1, 1, 0.5, 0.3));
  EXPECT_EQ(third, path_colour(0));
  EXPECT_GT(colour_difference(second, landscape_at(1, 2, 0.5, 0.3)), 3);
  EXPECT_LT(colour_difference(second, landscape_at(1, 2, 0.5, 0.3)),
            colour_difference(second, path_colour(0)));
  // Thinner too: the second step's line ends nearer its middle.
  int second_width = 0, third_width = 0;
  for (double dy = -10; dy <= 10; dy += 0.25) {
    second_width += path_at(0, 1, 2, k / 2, dy) != landscape_at(1, 2, 0.5, 0.3);
    third_width += path_at(0, 1, 3, k / 2, dy) != landscape_at(1, 3, 0.5, 0.3);
  }
  EXPECT_LT(second_width, third_width);
  // The legend says which moves are drawn.
  EXPECT_EQ(layout_.legend[2].text, "paths of points (the last 2 moves, older ones fainter):");
}

TEST_F(Picture, VisitsAreOnALogScaleEveryMoveCounted) {
  EXPECT_EQ(visits_at(2, 1), viridis()[255]);  // 3 visits, the most
  EXPECT_EQ(visits_at(1, 1), viridis()[0]);    // 1 visit
  // Path 1 is drawn only in part, but its every move is counted.
  EXPECT_EQ(visits_at(3, 1), viridis()[0]);
  EXPECT_EQ(visits_at(1, 4), kUnvisited);
  EXPECT_EQ(visits_at(2, 2), kZeroCell);
  EXPECT_EQ(visits_at(0, 3), kZeroCell);
}

TEST_F(Picture, HasItsTextBarsAndLegend) {
  EXPECT_GT(dark_pixels(), 2000);  // text, ticks and frames in black
  // Each bar runs through its panel's ramp, lowest at the bottom.
  for (const double panel : {layout_.landscape_left, layout_.visits_left}) {
    const double x = panel + layout_.blocks.width() + layout_.bar_gap + layout_.bar_width / 2;
    const double top = layout_.landscape_top;
    const auto& ramp = panel == layout_.landscape_left ? landscape_ramp() : viridis();
    EXPECT_LT(colour_difference(pixel(x, top + layout_.bar_height - 2), ramp[0]), 6);
    EXPECT_LT(colour_difference(pixel(x, top + 2), ramp[255]), 6);
  }
  // Both bars have a tick at their top, where the highest value (11, 3
  // visits) is labelled, and at their bottom.
  for (const double panel : {layout_.landscape_left, layout_.visits_left}) {
    const double x = panel + layout_.blocks.width() + layout_.bar_gap + layout_.bar_width +
                     layout_.tick_length / 2;
    for (const double y : {layout_.landscape_top, layout_.landscape_top + layout_.bar_height}) {
      const rgb above = pixel(x, y - 0.5), below = pixel(x, y + 0.5);
      EXPECT_LT(std::min(lightness(above), lightness(below)), 50) << panel << " " << y;
    }
  }
  // Two swatches, a heading, two paths, and the start and end marks.
  ASSERT_EQ(layout_.legend.size(), 7u);
  EXPECT_EQ(layout_.legend[0].colour, kZeroCell);
  EXPECT_EQ(layout_.legend[1].colour, kUnvisited);
  EXPECT_EQ(layout_.legend[2].text, "paths of points (every move, older ones fainter):");
  EXPECT_EQ(layout_.legend[4].text, "1");
  EXPECT_EQ(layout_.legend[4].colour, path_colour(1));
  EXPECT_EQ(layout_.legend[5].text, "start");
  EXPECT_FALSE(layout_.legend[5].filled);
  EXPECT_EQ(layout_.legend[6].text, "end");
  EXPECT_TRUE(layout_.legend[6].filled);
  for (const legend_entry& entry : layout_.legend) {
    EXPECT_LT(entry.y, layout_.height);
    EXPECT_GE(entry.x, 0);
  }
}

TEST(PlanPicture, KeepsToTheSizeAndShowsTheWholeGrid) {
  const grid_shape grids[] = {{3, 3}, {5, 6}, {10002, 3}, {3, 10002}, {1000, 1000}, {5, 2000}};
  std::vector<int64_t> points(20);
  for (const int size : {kSmallestSize, 1600, kLargestSize}) {
    for (const grid_shape& grid : grids) {
      SCOPED_TRACE(std::to_string(size) + " " + std::to_string(grid.rows) + "x" +
                   std::to_string(grid.columns));
      const picture_layout layout = plan_picture(grid, size, {points});
      EXPECT_LE(std::max(layout.width, layout.height), size);
      EXPECT_GE(layout.blocks.rows * layout.blocks.block, grid.rows);
      EXPECT_GE(layout.blocks.columns * layout.blocks.block, grid.columns);
      EXPECT_GE(layout.blocks.cell_size, 1);
      EXPECT_GE(layout.bar_height, layout.blocks.height());
      const double panels_right =
          std::max(layout.landscape_left, layout.visits_left) + layout.blocks.width();
      EXPECT_LE(panels_right, layout.width);
      for (const legend_entry& entry : layout.legend) {
        EXPECT_LT(entry.y, layout.height);
        // Clear of the picture's left edge, under the panels.
        EXPECT_GE(entry.x, layout.landscape_left);
      }
    }
  }
}

// The default of an SVG or a PDF: a figure 180 mm wide, its text 7 to 9 pt.
TEST(PlanPicture, PrintFiguresAreTwoColumnsWide) {
  const grid_shape grids[] = {{3, 3}, {5, 6}, {10002, 3}, {3, 10002}, {1000, 1000}, {5, 2000}};
  for (const std::size_t paths : {0, 1, 20}) {
    for (const grid_shape& grid : grids) {
      SCOPED_TRACE(std::to_string(paths) + " paths, " + std::to_string(grid.rows) + "x" +
                   std::to_string(grid.columns));
      const picture_layout layout = plan_print_picture(grid, {std::vector<int64_t>(paths)});
      EXPECT_EQ(layout.width, kPrintWidth);
      EXPECT_LE(layout.height, kPrintHeight);
      EXPECT_GE(layout.blocks.rows * layout.blocks.block, grid.rows);
      EXPECT_GE(layout.blocks.columns * layout.blocks.block, grid.columns);
      EXPECT_GE(layout.font_size * 0.875, 7);
      EXPECT_LE(layout.font_size * 1.125, 9);
      EXPECT_GE(layout.landscape_left, 0);
      EXPECT_LE(std::max(layout.landscape_left, layout.visits_left) + layout.blocks.width(),
                layout.width);
      for (const legend_entry& entry : layout.legend) {
        EXPECT_GE(entry.x, layout.landscape_left);
        EXPECT_LT(entry.x, layout.width);
        EXPECT_LT(entry.y, layout.height);
      }
    }
  }
}

// A landscape from a raster of 12 by 18 cells of 100 m, its top left
// corner at (500000, 4201200): the axes count metres on the map, at the
// map positions of their pixels, and the coordinate system is named under
// the picture, on a row of its own.
TEST(PlanPicture, AxesOfALandscapeFromARasterCountTheMap) {
  map_frame map;
  map.transform = {500000, 100, 0, 4201200, 0, -100};
  map.x_title = "x (metre)";
  map.y_title = "y (metre)";
  map.crs = "WGS 84 / UTM zone 33N (EPSG:32633)";
  const grid_shape grid = {14, 20};
  for (const bool print : {false, true}) {
    SCOPED_TRACE(print ? "print" : "screen");
    const picture_layout layout =
        print ? plan_print_picture(grid, {{0, 1}}, &map) : plan_picture(grid, 1600, {{0, 1}}, &map);
    EXPECT_EQ(layout.column_title, "x (metre)");
    EXPECT_EQ(layout.row_title, "y (metre)");
    const double scale = layout.blocks.cell_size / double(layout.blocks.block);
    // The full grid's first column is the frame, one cell left of the
    // raster's edge.
    const auto check = [&](const std::vector<axis_tick>& ticks, double origin, double per_cell,
                           double length) {
      ASSERT_GE(ticks.size(), 2u);
      double previous = -1;
      for (const axis_tick& t : ticks) {
        EXPECT_EQ(t.label.exponent, "");
        const double value = std::stod(t.label.base);
        EXPECT_NEAR(origin + (t.at / scale - 1) * per_cell, value, 1e-6) << t.label.base;
        EXPECT_EQ(std::fmod(value, 100), 0) << t.label.base;  // round numbers of metres
        EXPECT_GE(t.at, 0);
        EXPECT_LE(t.at, length);
        EXPECT_GT(t.at, previous);
        previous = t.at;
      }
    };
    check(layout.column_ticks, 500000, 100, layout.blocks.width());
    check(layout.row_ticks, 4201200, -100, layout.blocks.height());
    EXPECT_EQ(layout.column_ticks.front().label.base, "500000");  // the raster's left edge
    const legend_entry& crs = layout.legend.back();
    EXPECT_EQ(crs.text, "coordinate system: WGS 84 / UTM zone 33N (EPSG:32633)");
    EXPECT_GT(crs.y, layout.legend[layout.legend.size() - 2].y);
    EXPECT_EQ(crs.x, layout.legend.front().x);
    EXPECT_LT(crs.y, layout.height);
  }

  // A rotated raster's rows and columns run along no map axis: the axes
  // count cells, and the note says why.
  map.transform = {500000, 86.6, 50, 4201200, 50, -86.6};
  const picture_layout rotated = plan_picture(grid, 1600, {{0}}, &map);
  const picture_layout plain = plan_picture(grid, 1600, {{0}});
  EXPECT_EQ(rotated.row_title, plain.row_title);
  ASSERT_EQ(rotated.column_ticks.size(), plain.column_ticks.size());
  for (std::size_t i = 0; i < plain.column_ticks.size(); ++i) {
    EXPECT_EQ(rotated.column_ticks[i].label, plain.column_ticks[i].label);
  }
  EXPECT_EQ(rotated.legend.back().text,
            "coordinate system: WGS 84 / UTM zone 33N (EPSG:32633); the raster is rotated, so "
            "the axes count its cells");
  EXPECT_EQ(plain.column_ticks.front().label.base, "0");
}

TEST(FitBlocks, ScalesSmallGridsUpAndAveragesLargeOnes) {
  // Cells of 4 pixels or more are whole pixels.
  const block_grid small = fit_blocks({5, 6}, 100, 100);
  EXPECT_EQ(small.block, 1);
  EXPECT_EQ(small.cell_size, 16);
  const block_grid fine = fit_blocks({300, 300}, 500, 450);
  EXPECT_EQ(fine.block, 1);
  EXPECT_DOUBLE_EQ(fine.cell_size, 1.5);

  // 10 by 36 cells in 18 by 5 pixels: blocks of 2 by 2.
  const block_grid blocks = fit_blocks({10, 36}, 18, 5);
  ASSERT_EQ(blocks.block, 2);
  ASSERT_EQ(blocks.columns, 18);
  std::vector<double> values(360, 0.0);
  const auto set = [&](int row, int column, double v) {
    values[std::size_t(row * 36 + column)] = v;
  };
  set(1, 1, 4);                // block 0: three zeros of four, closed
  set(0, 3, 2), set(1, 3, 6);  // block 1: half zero, mean of the others 4
  for (int r = 0; r < 2; ++r) {
    for (int c = 4; c < 6; ++c) set(r, c, 1);  // block 2: 1, the lowest
    for (int c = 6; c < 8; ++c) set(r, c, 8);  // block 3: 8, the highest
  }
  const block_fitness fitness = average_blocks(landscape_of(values), blocks);
  EXPECT_FALSE(fitness.open[0]);
  EXPECT_EQ(landscape_colour(fitness, 0), kZeroCell);
  EXPECT_EQ(landscape_colour(fitness, 1), landscape_ramp_at(3.0 / 7.0));
  EXPECT_EQ(landscape_colour(fitness, 2), landscape_ramp()[0]);
  EXPECT_EQ(landscape_colour(fitness, 3), landscape_ramp()[255]);
  EXPECT_EQ(fitness.lowest, 1);
  EXPECT_EQ(fitness.highest, 8);
}

TEST(Ticks, RoundStepsAndLabels) {
  EXPECT_EQ(tick_step(0, 298, 6), 50);
  EXPECT_EQ(tick_step(0, 298, 6, 60), 100);
  EXPECT_EQ(tick_step(0.2, 0.97, 5), 0.2);
  EXPECT_EQ(ticks_between(0.2, 0.97, 0.2),
            (std::vector<double>{0.2, 0.4, 0.6000000000000001, 0.8}));
  EXPECT_EQ(ticks_between(-1, 1, 0.5), (std::vector<double>{-1, -0.5, 0, 0.5, 1}));

  const struct {
    double value, step;
    tick_label label;
  } numbers[] = {
      {0.4, 0.2, {"0.4", ""}},
      {-0.5, 0.5, {"\u22120.5", ""}},
      {150, 50, {"150", ""}},
      {2e6, 1e6, {"2\u00d710", "6"}},
      {2.5e6, 5e5, {"2.5\u00d710", "6"}},
      {1e-5, 1e-5, {"10", "\u22125"}},
  };
  for (const auto& n : numbers) EXPECT_EQ(number_label(n.value, n.step), n.label) << n.value;
  // Map coordinates stay in plain digits, however large.
  EXPECT_EQ(coordinate_label(4201200, 200), (tick_label{"4201200", ""}));
  EXPECT_EQ(coordinate_label(-33.25, 0.05), (tick_label{"\u221233.25", ""}));
  EXPECT_EQ(coordinate_label(12.5, 0.5), (tick_label{"12.5", ""}));
  EXPECT_EQ(coordinate_label(-0.01, 0.5), (tick_label{"0.0", ""}));

  EXPECT_EQ(power_ticks(85), (std::vector<uint64_t>{1, 10}));
  EXPECT_EQ(power_ticks(100), (std::vector<uint64_t>{1, 10, 100}));
  const std::pair<uint64_t, tick_label> counts[] = {
      {85, {"85", ""}},        {99999, {"99999", ""}},
      {100000, {"10", "5"}},   {23456789, {"2.3\u00d710", "7"}},
      {99999999, {"10", "8"}}, {UINT64_MAX, {"1.8\u00d710", "19"}},
  };
  for (const auto& [count, label] : counts) EXPECT_EQ(count_label(count), label) << count;
}

// Cells of a 5 by 6 grid, one block each: 7 is (1, 1), 8 (1, 2), 13 (2, 1).
TEST(PathTracer, KeepsEachStepOncePerPathAtItsLastWalkAndStopsAtItsLimit) {
  const block_grid blocks = fit_blocks({5, 6}, 60, 50);
  ASSERT_EQ(blocks.block, 1);
  path_tracer tracer(blocks, 0);
  // To and fro between cells 7 and 8 (a stay at move 4), then on to 9:
  // two steps, the first as last walked, at move 6.
  tracer.begin(4, 100);
  const int64_t walk[] = {7, 8, 7, 8, 8, 7, 8, 9};
  tracer.add(walk);
  // The second path stops after three positions: 7, 13, 14.
  tracer.begin(9, 3);
  const int64_t second[] = {7, 13, 14, 15, 16};
  tracer.add(second);
  // A jump, which only a hand-made file holds, is never merged.
  tracer.begin(2, 100);
  const int64_t jumps[] = {7, 27, 7, 27};
  tracer.add(jumps);
  tracer.finish();

  ASSERT_EQ(tracer.paths().size(), 3u);
  const traced_path& first = tracer.paths()[0];
  EXPECT_EQ(first.point, 4);
  EXPECT_EQ(first.start_block, 7);
  EXPECT_EQ(first.end_block, 9);
  EXPECT_EQ(first.positions, 8);
  EXPECT_EQ(first.first_move, 1);
  EXPECT_EQ(first.steps, (std::vector<path_step>{{7, 8, 6}, {8, 9, 7}}));
  const traced_path& limited = tracer.paths()[1];
  EXPECT_EQ(limited.steps, (std::vector<path_step>{{7, 13, 1}, {13, 14, 2}}));
  EXPECT_EQ(limited.end_block, 14);
  EXPECT_EQ(limited.positions, 3);
  EXPECT_EQ(tracer.paths()[2].steps, (std::vector<path_step>{{7, 27, 1}, {27, 7, 2}, {7, 27, 3}}));
}

TEST(PathTracer, DrawsTheLastMovesOfTheWindowFadingWithTheirAge) {
  const block_grid blocks = fit_blocks({5, 6}, 60, 50);
  path_tracer tracer(blocks, 3);
  // Moves 1 to 5: three steps right, a stay, a step down; the window
  // holds moves 3 to 5.
  tracer.begin(0, 100);
  const int64_t walk[] = {7, 8, 9, 10, 10, 16};
  tracer.add(walk);
  // A step walked before the window and again inside it stays, as walked
  // last.
  tracer.begin(1, 100);
  const int64_t again[] = {7, 8, 7, 13};
  tracer.add(again);
  // A walk shorter than the window is drawn whole, and fades only as far
  // as its age in the window.
  tracer.begin(2, 100);
  const int64_t short_walk[] = {7, 8};
  tracer.add(short_walk);
  tracer.finish();

  const traced_path& path = tracer.paths()[0];
  EXPECT_EQ(path.first_move, 3);
  EXPECT_EQ(path.steps, (std::vector<path_step>{{9, 10, 3}, {10, 16, 5}}));
  EXPECT_EQ(path.start_block, 7);  // the start stays marked
  EXPECT_EQ(path.end_block, 16);
  EXPECT_DOUBLE_EQ(path.recency(5), 1);
  EXPECT_DOUBLE_EQ(path.recency(4), 2.0 / 3);
  EXPECT_DOUBLE_EQ(path.recency(3), 1.0 / 3);
  EXPECT_EQ(tracer.paths()[1].steps, (std::vector<path_step>{{8, 7, 2}, {7, 13, 3}}));
  const traced_path& whole = tracer.paths()[2];
  EXPECT_EQ(whole.first_move, 1);
  EXPECT_EQ(whole.steps, (std::vector<path_step>{{7, 8, 1}}));
  EXPECT_DOUBLE_EQ(whole.recency(1), 1);
}

}  // namespace
