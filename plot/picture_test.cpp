#include "plot/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "plot/ticks.h"
#include "trajectory/trajectory_reader.h"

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

  void SetUp() override {
    const space_t space = landscape_of({
        0, 0, 0, 0,  0,  0,  //
        0, 1, 2, 3,  4,  0,  //
        0, 5, 0, 6,  7,  0,  //
        0, 8, 9, 10, 11, 0,  //
        0, 0, 0, 0,  0,  0,  //
    });
    layout_ = plan_picture(kGrid, 800, {0, 1});
    fitness_ = average_blocks(space, layout_.blocks);
    visit_density density(kGrid);
    path_tracer tracer(layout_.blocks);
    trajectory_reader reader(kGrid, 0);
    const char* walks[] = {"0,0\n0,1\n", "2,3\n2,2\n2,1\n2,0\n", "1,0\n1,0\n1,0\n"};
    for (int k = 0; k < 3; ++k) {
      if (k < 2) tracer.begin(k, k == 0 ? 100 : 2);
      Status status = reader.parse(walks[k], "p.txt", [&](std::span<const int64_t> cells) {
        density.add(cells);
        if (k < 2) tracer.add(cells);
      });
      ASSERT_TRUE(status.is_ok()) << status.message();
    }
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
  ASSERT_GT(layout_.blocks.cell_size, 8 * layout_.marker_radius / 3);
  // Off the cell centres, where no path or mark lies.
  EXPECT_EQ(landscape_at(3, 1, 0.3, 0.3), viridis_at(0.7));  // 8
  EXPECT_EQ(landscape_at(3, 4, 0.3, 0.3), viridis()[255]);   // 11, the highest
  EXPECT_EQ(landscape_at(1, 4, 0.3, 0.3), viridis_at(0.3));  // 4
  EXPECT_EQ(landscape_at(2, 3, 0.3, 0.3), viridis_at(0.5));  // 6
  EXPECT_EQ(landscape_at(2, 2, 0.3, 0.3), kZeroCell);        // the wall
  EXPECT_EQ(landscape_at(0, 0), kZeroCell);                  // the frame
  EXPECT_EQ(landscape_at(4, 5), kZeroCell);
}

TEST_F(Picture, PathsShowOverTheLandscapeOnlyForTheirDrawnMoves) {
  // Path 0 runs from cell (1, 1) to (1, 2); halfway its colour shows,
  // mixed with the landscape's.
  const rgb on_path = landscape_at(1, 1, 0.5, 0);
  const rgb under = viridis_at(0.05);  // 1 and 2 average to 0.05 of the range
  EXPECT_GT(colour_difference(on_path, under), 20);
  EXPECT_LT(colour_difference(on_path, path_colour(0)), colour_difference(under, path_colour(0)));
  // Path 1 is drawn for two positions, (3, 4) to (3, 3), and not on to
  // (3, 2) and (3, 1).
  EXPECT_GT(colour_difference(landscape_at(3, 3, 0.35, 0), viridis_at(0.9)), 20);
  EXPECT_EQ(landscape_at(3, 3, -0.35, 0), viridis_at(0.9));
  EXPECT_EQ(landscape_at(3, 2, 0.35, 0), viridis_at(0.8));
  EXPECT_EQ(landscape_at(3, 2, -0.35, 0), viridis_at(0.8));
  // Each start is marked in its path's colour.
  EXPECT_EQ(landscape_at(1, 1), path_colour(0));
  EXPECT_EQ(landscape_at(3, 4), path_colour(1));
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
  // Each bar runs through viridis, lowest at the bottom.
  for (const double panel : {layout_.landscape_left, layout_.visits_left}) {
    const double x = panel + layout_.blocks.width() + layout_.bar_gap + layout_.bar_width / 2;
    const double top = layout_.landscape_top;
    EXPECT_LT(colour_difference(pixel(x, top + layout_.bar_height - 2), viridis()[0]), 6);
    EXPECT_LT(colour_difference(pixel(x, top + 2), viridis()[255]), 6);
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
  ASSERT_EQ(layout_.legend.size(), 5u);  // two swatches, a heading, two paths
  EXPECT_EQ(layout_.legend[0].colour, kZeroCell);
  EXPECT_EQ(layout_.legend[1].colour, kUnvisited);
  EXPECT_EQ(layout_.legend[4].text, "1");
  EXPECT_EQ(layout_.legend[4].colour, path_colour(1));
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
      const picture_layout layout = plan_picture(grid, size, points);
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
      const picture_layout layout = plan_print_picture(grid, std::vector<int64_t>(paths));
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
  EXPECT_EQ(landscape_colour(fitness, 1), viridis_at(3.0 / 7.0));
  EXPECT_EQ(landscape_colour(fitness, 2), viridis()[0]);
  EXPECT_EQ(landscape_colour(fitness, 3), viridis()[255]);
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

  EXPECT_EQ(power_ticks(85), (std::vector<uint64_t>{1, 10}));
  EXPECT_EQ(power_ticks(100), (std::vector<uint64_t>{1, 10, 100}));
  const std::pair<uint64_t, tick_label> counts[] = {
      {85, {"85", ""}},        {99999, {"99999", ""}},
      {100000, {"10", "5"}},   {23456789, {"2.3\u00d710", "7"}},
      {99999999, {"10", "8"}}, {UINT64_MAX, {"1.8\u00d710", "19"}},
  };
  for (const auto& [count, label] : counts) EXPECT_EQ(count_label(count), label) << count;
}

TEST(PathTracer, KeepsEachStepOncePerPathAndStopsAtItsLimit) {
  const block_grid blocks = fit_blocks({5, 6}, 60, 50);
  path_tracer tracer(blocks);
  // To and fro between cells 7 and 8, then on to 9: one stroke of two
  // steps, however often the first is walked.
  tracer.begin(4, 100);
  const int64_t walk[] = {7, 8, 7, 8, 8, 7, 8, 9};
  tracer.add(walk);
  // The second path stops after three positions: 7, 13, 14.
  tracer.begin(9, 3);
  const int64_t second[] = {7, 13, 14, 15, 16};
  tracer.add(second);

  ASSERT_EQ(tracer.paths().size(), 2u);
  const traced_path& first = tracer.paths()[0];
  EXPECT_EQ(first.point, 4);
  EXPECT_EQ(first.start_block, 7);
  const uint32_t move = traced_path::kMoveTo;
  EXPECT_EQ(first.strokes, (std::vector<uint32_t>{7 | move, 8, 9}));
  EXPECT_EQ(tracer.paths()[1].strokes, (std::vector<uint32_t>{7 | move, 13, 14}));
}

}  // namespace
