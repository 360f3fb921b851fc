#include "plot/picture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plot/colormap.h"
#include "plot/png_writer.h"

namespace {

image read_png(const std::string& path) {
  png_image header{};
  header.version = PNG_IMAGE_VERSION;
  image decoded;
  if (!png_image_begin_read_from_file(&header, path.c_str())) return decoded;
  header.format = PNG_FORMAT_RGB;
  decoded = image(int(header.width), int(header.height), {});
  if (!png_image_finish_read(&header, nullptr, decoded.pixels.data(), 0, nullptr)) decoded = {};
  return decoded;
}

space_t landscape_of(const std::vector<double>& values) {
  space_t space(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) space[i].fitness = values[i];
  return space;
}

// A 3 by 4 interior in its zero frame, one wall cell of 0 inside, values 1
// to 11, and three walks of which the first two are drawn.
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
    layout_ = plan_picture(kGrid, 400);
    const std::vector<rgb> landscape = render_landscape(space, layout_);
    visit_density density(kGrid);
    path_painter painter(layout_);
    trajectory_reader reader(kGrid);
    const char* walks[] = {"0,0\n0,1\n", "2,2\n2,1\n", "1,0\n1,0\n1,0\n"};
    for (int k = 0; k < 3; ++k) {
      if (k < 2) painter.begin(k);
      Status status = reader.parse(walks[k], "p.txt", [&](std::span<const int64_t> cells) {
        density.add(cells);
        if (k < 2) painter.add(cells);
      });
      ASSERT_TRUE(status.is_ok()) << status.message();
    }
    const image drawn = compose_picture(layout_, landscape, painter, density);

    char pattern[] = "/tmp/rm_plot_picture_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    ASSERT_TRUE(write_png(drawn, dir + "/walk.png").is_ok());
    picture_ = read_png(dir + "/walk.png");
    std::system(("rm -rf " + dir).c_str());
    ASSERT_EQ(picture_.width, drawn.width);
    ASSERT_EQ(picture_.height, drawn.height);
    EXPECT_EQ(picture_.pixels, drawn.pixels);
  }

  // The centre of cell (full row, column) in the landscape or density panel.
  rgb landscape_at(int row, int column, int dx = 0, int dy = 0) const {
    const int k = layout_.cell_pixels;
    return picture_.at(layout_.landscape_left + column * k + k / 2 + dx,
                       layout_.panel_top + row * k + k / 2 + dy);
  }
  rgb density_at(int row, int column) const {
    const int k = layout_.cell_pixels;
    return picture_.at(layout_.density_left + column * k + k / 2,
                       layout_.panel_top + row * k + k / 2);
  }

  picture_layout layout_;
  image picture_;
};

TEST_F(Picture, LandscapeRunsFromLowestToHighestWithZeroCellsDark) {
  ASSERT_GT(layout_.cell_pixels, 2 * layout_.marker_radius);
  EXPECT_EQ(landscape_at(3, 1), viridis_at(0.7));  // 8
  EXPECT_EQ(landscape_at(3, 4), viridis()[255]);   // 11, the highest
  EXPECT_EQ(landscape_at(1, 4), viridis_at(0.3));  // 4
  EXPECT_EQ(landscape_at(2, 3), viridis_at(0.5));  // 6
  EXPECT_EQ(landscape_at(2, 1), viridis_at(0.4));  // 5: walked, but not drawn
  EXPECT_EQ(landscape_at(2, 2), kZeroCell);        // the wall
  EXPECT_EQ(landscape_at(0, 0), kZeroCell);        // the frame
  EXPECT_EQ(landscape_at(4, 5), kZeroCell);
}

TEST_F(Picture, PathsAreDrawnInTheirColoursWithTheStartMarked) {
  EXPECT_NE(path_colour(0), path_colour(1));
  // Each path ends on a cell of its own colour and starts in a ringed mark.
  EXPECT_EQ(landscape_at(1, 2), path_colour(0));
  EXPECT_EQ(landscape_at(1, 1), path_colour(0));
  EXPECT_EQ(landscape_at(1, 1, 0, 1 - layout_.marker_radius), kMarkerRing);
  EXPECT_EQ(landscape_at(3, 2), path_colour(1));
  EXPECT_EQ(landscape_at(3, 3), path_colour(1));
  EXPECT_EQ(landscape_at(3, 3, layout_.marker_radius - 1, 0), kMarkerRing);
  // Beside a path, outside its width, an outline.
  EXPECT_EQ(landscape_at(3, 2, 0, layout_.line_width - layout_.line_width / 2), kInk);
}

TEST_F(Picture, DensityIsOnALogScaleWithItsBar) {
  EXPECT_EQ(density_at(2, 1), viridis()[255]);  // 3 visits, the most
  EXPECT_EQ(density_at(1, 1), viridis()[0]);    // 1 visit
  EXPECT_EQ(density_at(3, 2), viridis()[0]);
  EXPECT_EQ(density_at(1, 4), kUnvisited);
  EXPECT_EQ(density_at(2, 2), kZeroCell);
  EXPECT_EQ(density_at(0, 3), kZeroCell);

  const int bottom = layout_.bar_top + layout_.bar_height - 1;
  const int x = layout_.bar_left + layout_.bar_width / 2;
  EXPECT_EQ(picture_.at(x, bottom), viridis()[0]);
  EXPECT_EQ(picture_.at(x, layout_.bar_top), viridis()[255]);
  int ink = 0;
  for (int y = 0; y < picture_.height; ++y) {
    for (int lx = layout_.labels_left; lx < picture_.width; ++lx) ink += picture_.at(lx, y) == kInk;
  }
  EXPECT_GT(ink, 0);  // the labels 1 and 3
}

TEST(PlanPicture, KeepsToTheSizeAndShowsTheWholeGrid) {
  const grid_shape grids[] = {{3, 3}, {5, 6}, {10002, 3}, {3, 10002}, {1000, 1000}, {5, 2000}};
  for (const int size : {kSmallestSize, 1600, kLargestSize}) {
    for (const grid_shape& grid : grids) {
      SCOPED_TRACE(std::to_string(size) + " " + std::to_string(grid.rows) + "x" +
                   std::to_string(grid.columns));
      const picture_layout layout = plan_picture(grid, size);
      EXPECT_LE(std::max(layout.width, layout.height), size);
      EXPECT_GE(layout.coarse_rows * layout.block, grid.rows);
      EXPECT_GE(layout.coarse_columns * layout.block, grid.columns);
      EXPECT_TRUE(layout.block == 1 || layout.cell_pixels == 1);
      EXPECT_GE(layout.bar_height, layout.panel_height);
    }
  }
}

TEST(RenderLandscape, AveragesBlocksOfCells) {
  // 10 by 36 cells at size 100 are drawn in blocks of 2 by 2.
  const grid_shape grid = {10, 36};
  const picture_layout layout = plan_picture(grid, kSmallestSize);
  ASSERT_EQ(layout.block, 2);
  std::vector<double> values(360, 0.0);
  const auto set = [&](int row, int column, double v) {
    values[std::size_t(row * 36 + column)] = v;
  };
  set(1, 1, 4);                // block 0: three zeros of four, dark
  set(0, 3, 2), set(1, 3, 6);  // block 1: half zero, mean of the others 4
  for (int r = 0; r < 2; ++r) {
    for (int c = 4; c < 6; ++c) set(r, c, 1);  // block 2: 1, the lowest
    for (int c = 6; c < 8; ++c) set(r, c, 8);  // block 3: 8, the highest
  }
  const std::vector<rgb> colours = render_landscape(landscape_of(values), layout);
  ASSERT_EQ(colours.size(), std::size_t(5 * 18));
  EXPECT_EQ(colours[0], kZeroCell);
  EXPECT_EQ(colours[1], viridis_at(3.0 / 7.0));
  EXPECT_EQ(colours[2], viridis()[0]);
  EXPECT_EQ(colours[3], viridis()[255]);
  EXPECT_EQ(colours[18], kZeroCell);
}

TEST(BarLabel, ShortensLargeCounts) {
  const std::pair<uint64_t, const char*> cases[] = {
      {1, "1"},          {999999, "999999"}, {1000000, "1e6"},       {23456789, "2.3e7"},
      {99999999, "1e8"}, {20000000, "2e7"},  {UINT64_MAX, "1.8e19"},
  };
  for (const auto& [count, text] : cases) EXPECT_EQ(bar_label(count), text) << count;
}

}  // namespace
