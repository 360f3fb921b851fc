// Layout, landscape, paths and density panel of the picture. Every grid
// cell is visited once, block by block, so a grid of 10^8 cells costs one
// pass; everything else is sized by the picture.
#include "plot/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "plot/colormap.h"
#include "plot/number_font.h"

namespace {

// The longest label on the colour bar, "999999" or "9.9e19".
constexpr int kLabelCharacters = 6;

int64_t divide_up(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

picture_layout plan_picture(grid_shape grid, int size) {
  picture_layout layout;
  layout.grid = grid;
  const int margin = std::max(4, size / 64);
  layout.font_scale = std::max(1, size / 800);
  layout.tick_length = std::max(2, size / 250);
  // A tick, then a space wider than a glyph's stroke, so that no tick reads
  // as a minus sign.
  const int label_gap = layout.tick_length + 3 * layout.font_scale;
  layout.bar_width = std::max(6, size / 64);
  const int label_width = kLabelCharacters * kGlyphAdvance * layout.font_scale;
  const int fixed_width = 3 * margin + margin + layout.bar_width + label_gap + label_width;
  const int64_t panel_room_x = std::max(1, (size - fixed_width) / 2);
  const int64_t panel_room_y = size - 2 * margin;

  const int64_t rows = std::max<int64_t>(grid.rows, 1);
  const int64_t columns = std::max<int64_t>(grid.columns, 1);
  if (columns <= panel_room_x && rows <= panel_room_y) {
    layout.cell_pixels = int(std::min(panel_room_x / columns, panel_room_y / rows));
  } else {
    layout.block = std::max(divide_up(columns, panel_room_x), divide_up(rows, panel_room_y));
  }
  layout.coarse_rows = divide_up(rows, layout.block);
  layout.coarse_columns = divide_up(columns, layout.block);
  layout.panel_width = int(layout.coarse_columns) * layout.cell_pixels;
  layout.panel_height = int(layout.coarse_rows) * layout.cell_pixels;

  layout.landscape_left = margin;
  layout.density_left = margin + layout.panel_width + margin;
  layout.panel_top = margin;
  layout.bar_left = layout.density_left + layout.panel_width + margin;
  layout.bar_top = margin;
  // A flat grid still gets a bar tall enough for a few labels.
  const int shortest_bar =
      int(std::min<int64_t>(panel_room_y, 8 * kGlyphHeight * layout.font_scale));
  layout.bar_height = std::max(layout.panel_height, shortest_bar);
  layout.labels_left = layout.bar_left + layout.bar_width + label_gap;
  layout.width = layout.labels_left + label_width + margin;
  layout.height = margin + std::max(layout.panel_height, layout.bar_height) + margin;

  layout.line_width = std::max({1, layout.cell_pixels / 6, size / 1000});
  layout.marker_radius = std::max({4, 2 * layout.line_width + 2, size / 160});
  return layout;
}

std::vector<rgb> render_landscape(std::span<const dot_t> space, const picture_layout& layout) {
  struct block_sum {
    double sum = 0;
    int64_t nonzero = 0;
    int64_t cells = 0;
  };
  const int64_t rows = layout.grid.rows, columns = layout.grid.columns, block = layout.block;
  std::vector<block_sum> blocks(std::size_t(layout.coarse_rows * layout.coarse_columns));
  for (int64_t row = 0; row < rows; ++row) {
    block_sum* line = &blocks[std::size_t(row / block * layout.coarse_columns)];
    const dot_t* cell = &space[std::size_t(row * columns)];
    for (int64_t first = 0; first < columns; first += block, ++line) {
      const int64_t last = std::min(columns, first + block);
      for (int64_t column = first; column < last; ++column) {
        const double fitness = cell[column].fitness;
        if (fitness != 0) {
          line->sum += fitness;
          ++line->nonzero;
        }
      }
      line->cells += last - first;
    }
  }

  // Dark blocks keep kZeroCell; the others are placed between the lowest
  // and the highest finite mean. A landscape of one value sits mid-map.
  std::vector<rgb> colours(blocks.size(), kZeroCell);
  std::vector<double> means(blocks.size());
  std::vector<bool> open(blocks.size());
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -lowest;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const block_sum& b = blocks[i];
    open[i] = b.nonzero > 0 && 2 * (b.cells - b.nonzero) <= b.cells;
    if (!open[i]) continue;
    means[i] = b.sum / double(b.nonzero);
    if (std::isfinite(means[i])) {
      lowest = std::min(lowest, means[i]);
      highest = std::max(highest, means[i]);
    }
  }
  const double range = highest - lowest;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (!open[i]) continue;
    colours[i] = viridis_at(range > 0 ? (means[i] - lowest) / range : 0.5);
  }
  return colours;
}

path_painter::path_painter(const picture_layout& layout)
    : layout_(layout),
      layer_(std::size_t(layout.panel_width) * std::size_t(layout.panel_height)),
      drawn_(std::size_t(layout.coarse_rows * layout.coarse_columns)),
      generation_(drawn_.size()) {}

void path_painter::begin(int path) {
  path_ = path;
  fresh_ = true;
  last_cell_ = -1;
  last_coarse_ = -1;
}

void path_painter::add(std::span<const int64_t> cells) {
  for (const int64_t cell : cells) {
    if (cell == last_cell_) continue;  // a stay
    last_cell_ = cell;
    const int64_t coarse = layout_.coarse_of(cell);
    if (fresh_) {
      fresh_ = false;
      last_coarse_ = coarse;
      const pixel centre = layout_.centre_of_coarse(coarse);
      stamp_line(centre, centre);
      starts_.push_back({centre, path_});
      continue;
    }
    if (coarse == last_coarse_) continue;
    segment(last_coarse_, coarse);
    last_coarse_ = coarse;
  }
}

void path_painter::segment(int64_t from, int64_t to) {
  // A step between neighbouring blocks is one of four undirected segments
  // leaving the smaller block: right, down-left, down, down-right.
  const int64_t low = std::min(from, to), high = std::max(from, to);
  const int64_t columns = layout_.coarse_columns;
  const int64_t step = high - low;
  int bit = -1;
  const bool low_has_right = low % columns != columns - 1;
  const bool low_has_left = low % columns != 0;
  if (step == 1 && low_has_right)
    bit = 0;
  else if (step == columns - 1 && low_has_left)
    bit = 1;
  else if (step == columns)
    bit = 2;
  else if (step == columns + 1 && low_has_right)
    bit = 3;
  if (bit >= 0) {
    const auto index = std::size_t(low);
    const auto current = uint32_t(path_) + 1;
    if (generation_[index] != current) {
      generation_[index] = current;
      drawn_[index] = 0;
    }
    const auto mask = uint8_t(1u << bit);
    if ((drawn_[index] & mask) != 0) return;
    drawn_[index] = uint8_t(drawn_[index] | mask);
  }
  stamp_line(layout_.centre_of_coarse(from), layout_.centre_of_coarse(to));
}

void path_painter::fill(int left, int top, int right, int bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, layout_.panel_width);
  bottom = std::min(bottom, layout_.panel_height);
  const auto value = uint32_t(path_) + 1;
  for (int y = top; y < bottom; ++y) {
    uint32_t* line = &layer_[std::size_t(y) * std::size_t(layout_.panel_width)];
    if (left < right) std::fill(line + left, line + right, value);
  }
}

void path_painter::stamp_line(pixel from, pixel to) {
  // Bresenham's line, drawn by a square of the line width that moves one
  // pixel at a time; only the column and row it moves into are new, so a
  // wide line costs its length times its width.
  const int width = layout_.line_width;
  const int before = width / 2;
  const auto square_left = [&](pixel at) { return at.x - before; };
  const auto square_top = [&](pixel at) { return at.y - before; };
  pixel at = from;
  fill(square_left(at), square_top(at), square_left(at) + width, square_top(at) + width);
  const int dx = std::abs(to.x - from.x), dy = -std::abs(to.y - from.y);
  const int sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
  int error = dx + dy;
  while (at.x != to.x || at.y != to.y) {
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      at.x += sx;
      const int column = sx > 0 ? square_left(at) + width - 1 : square_left(at);
      fill(column, square_top(at), column + 1, square_top(at) + width);
    }
    if (twice <= dx) {
      error += dx;
      at.y += sy;
      const int row = sy > 0 ? square_top(at) + width - 1 : square_top(at);
      fill(square_left(at), row, square_left(at) + width, row + 1);
    }
  }
}

double density_scale(uint64_t count, uint64_t highest) {
  if (highest <= 1) return 1;
  return std::log(double(count)) / std::log(double(highest));
}

std::string bar_label(uint64_t count) {
  if (count < 1'000'000) return std::to_string(count);
  int exponent = 0;
  for (uint64_t rest = count; rest >= 10; rest /= 10) ++exponent;
  uint64_t unit = 1;
  for (int i = 1; i < exponent; ++i) unit *= 10;
  uint64_t two_digits = count / unit + (count % unit >= unit / 2 ? 1 : 0);
  if (two_digits >= 100) {
    two_digits /= 10;
    ++exponent;
  }
  std::string text = std::to_string(two_digits / 10);
  if (two_digits % 10 != 0) {
    text += '.';
    text += char('0' + two_digits % 10);
  }
  text += 'e';
  text += std::to_string(exponent);
  return text;
}

namespace {

void paint_landscape_panel(const picture_layout& layout, const std::vector<rgb>& landscape,
                           const path_painter& paths, image* picture) {
  const std::vector<uint32_t>& layer = paths.layer();
  const int width = layout.panel_width, height = layout.panel_height;
  const auto layer_at = [&](int x, int y) {
    return layer[std::size_t(y) * std::size_t(width) + std::size_t(x)];
  };
  // Every path that left a pixel has its start marked.
  std::vector<rgb> colours;
  for (const path_painter::start_mark& start : paths.starts()) {
    if (std::size_t(start.path) >= colours.size()) colours.resize(std::size_t(start.path) + 1);
    colours[std::size_t(start.path)] = path_colour(start.path);
  }
  for (int y = 0; y < height; ++y) {
    const std::size_t coarse_line =
        std::size_t(y / layout.cell_pixels) * std::size_t(layout.coarse_columns);
    for (int x = 0; x < width; ++x) {
      rgb colour = landscape[coarse_line + std::size_t(x / layout.cell_pixels)];
      if (const uint32_t path = layer_at(x, y); path != 0) {
        colour = colours[path - 1];
      } else if ((x > 0 && layer_at(x - 1, y) != 0) || (x + 1 < width && layer_at(x + 1, y) != 0) ||
                 (y > 0 && layer_at(x, y - 1) != 0) ||
                 (y + 1 < height && layer_at(x, y + 1) != 0)) {
        colour = kInk;  // an outline keeps every path visible on any colour
      }
      picture->set(layout.landscape_left + x, layout.panel_top + y, colour);
    }
  }

  const int outer = layout.marker_radius;
  const int inner = outer - std::max(1, outer / 4);
  for (const path_painter::start_mark& start : paths.starts()) {
    const rgb colour = path_colour(start.path);
    for (int dy = -outer; dy <= outer; ++dy) {
      for (int dx = -outer; dx <= outer; ++dx) {
        const int distance = dx * dx + dy * dy;
        if (distance > outer * outer) continue;
        const int x = start.centre.x + dx, y = start.centre.y + dy;
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        picture->set(layout.landscape_left + x, layout.panel_top + y,
                     distance <= inner * inner ? colour : kMarkerRing);
      }
    }
  }
}

// Visits per block, summed over the cells of the block.
std::vector<uint64_t> block_visits(const picture_layout& layout, const visit_density& density) {
  std::vector<uint64_t> visits(std::size_t(layout.coarse_rows * layout.coarse_columns));
  const int64_t columns = layout.grid.columns, block = layout.block;
  for (int64_t row = 0; row < layout.grid.rows; ++row) {
    uint64_t* line = &visits[std::size_t(row / block * layout.coarse_columns)];
    const uint64_t* count = &density.counts[std::size_t(row * columns)];
    for (int64_t first = 0; first < columns; first += block, ++line) {
      const int64_t last = std::min(columns, first + block);
      for (int64_t column = first; column < last; ++column) *line += count[column];
    }
  }
  return visits;
}

void paint_density_panel(const picture_layout& layout, const std::vector<rgb>& landscape,
                         const std::vector<uint64_t>& visits, uint64_t highest, image* picture) {
  for (int y = 0; y < layout.panel_height; ++y) {
    const std::size_t coarse_line =
        std::size_t(y / layout.cell_pixels) * std::size_t(layout.coarse_columns);
    for (int x = 0; x < layout.panel_width; ++x) {
      const std::size_t coarse = coarse_line + std::size_t(x / layout.cell_pixels);
      rgb colour = landscape[coarse] == kZeroCell ? kZeroCell : kUnvisited;
      if (visits[coarse] > 0) colour = viridis_at(density_scale(visits[coarse], highest));
      picture->set(layout.density_left + x, layout.panel_top + y, colour);
    }
  }
}

void paint_colour_bar(const picture_layout& layout, uint64_t highest, image* picture) {
  const int bottom = layout.bar_top + layout.bar_height - 1;
  const double span = std::max(1, layout.bar_height - 1);
  for (int y = layout.bar_top; y <= bottom; ++y) {
    const rgb colour = viridis_at((bottom - y) / span);
    for (int x = 0; x < layout.bar_width; ++x) picture->set(layout.bar_left + x, y, colour);
  }
  if (highest == 0) return;

  // Labels at the powers of ten and at the highest count, which wins over
  // a power of ten too close to it.
  const int scale = layout.font_scale;
  const int spacing = (kGlyphHeight + 2) * scale;
  const auto height_of = [&](uint64_t count) {
    return bottom - int(std::lround(density_scale(count, highest) * span));
  };
  const auto label = [&](uint64_t count) {
    const int y = height_of(count);
    for (int t = 0; t < scale; ++t) {
      for (int x = layout.bar_left + layout.bar_width;
           x < layout.bar_left + layout.bar_width + layout.tick_length; ++x) {
        if (picture->contains(x, y - scale / 2 + t)) picture->set(x, y - scale / 2 + t, kInk);
      }
    }
    draw_text(picture, layout.labels_left, y - kGlyphHeight * scale / 2, bar_label(count), scale,
              kInk);
  };
  const int top = height_of(highest);
  for (uint64_t power = 1; power < highest; power *= 10) {
    if (height_of(power) - top >= spacing) label(power);
    if (power > highest / 10) break;
  }
  label(highest);
}

}  // namespace

image compose_picture(const picture_layout& layout, const std::vector<rgb>& landscape,
                      const path_painter& paths, const visit_density& density) {
  image picture(layout.width, layout.height, kBackground);
  paint_landscape_panel(layout, landscape, paths, &picture);
  const std::vector<uint64_t> visits = block_visits(layout, density);
  const uint64_t highest = visits.empty() ? 0 : *std::max_element(visits.begin(), visits.end());
  paint_density_panel(layout, landscape, visits, highest, &picture);
  paint_colour_bar(layout, highest, &picture);
  return picture;
}
