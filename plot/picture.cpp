// Layout and drawing of the picture. Cell colours go into one small image
// per panel, a pixel per block, scaled up without smoothing so that cells
// stay sharp; everything else is vector drawing, anti-aliased.
#include "plot/picture.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "plot/ticks.h"

namespace {

constexpr const char* kFontFamily = "sans-serif";
constexpr const char* kLandscapeTitle = "fitness";
constexpr const char* kVisitsTitle = "visits (log scale)";
constexpr const char* kRowAxis = "row x";
constexpr const char* kColumnAxis = "column y";
constexpr double kTickFont = 0.8;  // tick labels, relative to the font size
constexpr double kTitleFont = 1.15;
constexpr double kSuperscript = 0.7;  // an exponent, relative to its base
constexpr double kLegendFont = 0.85;
constexpr double kLegendRow = 1.45 * kLegendFont;  // legend row height, in font sizes

// Text is measured with hinting of metrics off, so that a PNG, an SVG and
// a PDF of the same run place every label alike.
void set_font(cairo_t* cr, double size) {
  cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

double advance(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

double label_width(cairo_t* cr, const tick_label& label, double size) {
  set_font(cr, size);
  double width = advance(cr, label.base);
  if (!label.exponent.empty()) {
    set_font(cr, size * kSuperscript);
    width += advance(cr, label.exponent);
  }
  return width;
}

// A context on a scratch surface, for measuring text before the picture's
// size is known.
struct measurer {
  measurer()
      : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1), cairo_surface_destroy),
        cr(cairo_create(surface.get()), cairo_destroy) {}
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface;
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr;
};

// Sizes that do not depend on the grid, from the font size.
struct bands {
  double font = 0;
  double margin = 0;
  double left = 0;    // axis label, row tick labels and ticks, left of a panel
  double right = 0;   // bar gap, bar, ticks and bar labels, right of a panel
  double top = 0;     // title band above a panel
  double bottom = 0;  // ticks, column tick labels and axis label below a panel
  double gap = 0;     // between the two panels' bands
  double bar_least = 0;
};

bands measure_bands(cairo_t* cr, grid_shape grid, int size) {
  bands b;
  b.font = std::max(10.0, size / 64.0);
  const double f = b.font, tick = 0.35 * f;
  b.margin = 0.8 * f;
  const double row_labels =
      label_width(cr, {std::to_string(std::max<int64_t>(grid.rows - 2, 10)), ""}, kTickFont * f);
  b.left = f + 0.4 * f + row_labels + 0.25 * f + tick;
  const double bar_labels = label_width(cr, {"8.8\u00d710", "88"}, kTickFont * f);
  b.right = 0.8 * f + std::max(8.0, 0.9 * f) + tick + 0.25 * f + bar_labels;
  b.top = kTitleFont * f * 1.6;
  b.bottom = tick + 0.25 * f + kTickFont * f + 0.5 * f + f;
  b.gap = 1.2 * f;
  b.bar_least = 4 * f;
  return b;
}

// The swatch or line before an entry's text, with its gap.
double sample_width(legend_entry::kind_t kind, double font) {
  if (kind == legend_entry::kSwatch) return 1.35 * font;
  if (kind == legend_entry::kPath) return 2.15 * font;
  return 0;
}

// Lays the legend out in rows no wider than `width`; returns the rows.
int place_legend(cairo_t* cr, const bands& b, double left, double top, double width,
                 std::vector<legend_entry>* legend) {
  const double f = kLegendFont * b.font;
  set_font(cr, f);
  double x = left;
  int rows = 1;
  for (legend_entry& entry : *legend) {
    const double entry_width = sample_width(entry.kind, f) + advance(cr, entry.text);
    if (x > left && x + entry_width > left + width) {
      x = left;
      ++rows;
    }
    entry.x = x;
    entry.y = top + (rows - 0.5) * kLegendRow * b.font;
    x += entry_width + 1.1 * f;
  }
  return rows;
}

std::vector<legend_entry> legend_entries(const block_grid& blocks,
                                         const std::vector<int64_t>& points) {
  std::vector<legend_entry> legend;
  legend.push_back({legend_entry::kSwatch, kZeroCell, "fitness 0", 0, 0});
  legend.push_back({legend_entry::kSwatch, kUnvisited, "not visited", 0, 0});
  if (blocks.block > 1) {
    const std::string side = std::to_string(blocks.block);
    legend.push_back(
        {legend_entry::kNote,
         {},
         "a pixel shows " + side + " \u00d7 " + side + " cells: mean fitness, sum of visits",
         0,
         0});
  }
  if (!points.empty()) legend.push_back({legend_entry::kNote, {}, "paths of points:", 0, 0});
  for (std::size_t i = 0; i < points.size(); ++i) {
    legend.push_back({legend_entry::kPath, path_colour(int(i)), std::to_string(points[i]), 0, 0});
  }
  return legend;
}

// One arrangement of the two panels, for a legend of `legend_rows` rows.
picture_layout arrange(const bands& b, grid_shape grid, int size, bool stacked, int legend_rows) {
  picture_layout layout;
  layout.stacked = stacked;
  const double legend = b.font * 0.3 + legend_rows * kLegendRow * b.font;
  const double across = b.left + b.right;
  const double down = b.top + b.bottom;
  double room_x = size - 2 * b.margin - across;
  double room_y = size - 2 * b.margin - down - legend;
  if (stacked) {
    room_y = (room_y - down) / 2;
  } else {
    room_x = (room_x - across - b.gap) / 2;
  }
  layout.blocks = fit_blocks(grid, room_x, room_y);
  const double panel_w = layout.blocks.width(), panel_h = layout.blocks.height();
  layout.bar_height = std::max(panel_h, std::min(b.bar_least, room_y));
  const double block_h = std::max(panel_h, layout.bar_height);

  layout.font_size = b.font;
  layout.tick_length = 0.35 * b.font;
  layout.bar_width = std::max(8.0, 0.9 * b.font);
  layout.bar_gap = 0.8 * b.font;
  layout.landscape_left = b.margin + b.left;
  layout.landscape_top = b.margin + b.top;
  if (stacked) {
    layout.visits_left = layout.landscape_left;
    layout.visits_top = layout.landscape_top + block_h + b.bottom + b.top;
  } else {
    layout.visits_left = layout.landscape_left + panel_w + b.right + b.gap + b.left;
    layout.visits_top = layout.landscape_top;
  }
  // Rounding may leave a hair over a whole pixel.
  layout.width = int(std::ceil(layout.visits_left + panel_w + b.right + b.margin - 1e-6));
  layout.height = int(std::ceil(layout.visits_top + block_h + b.bottom + legend + b.margin - 1e-6));

  const double cell = layout.blocks.cell_size;
  layout.line_width = std::clamp(std::min(cell / 5, size / 1000.0), 1.0, 4.0);
  layout.marker_radius =
      std::max({3.5, 2.2 * layout.line_width, std::min(cell / 2.5, size / 200.0)});
  return layout;
}

}  // namespace

picture_layout plan_picture(grid_shape grid, int size, const std::vector<int64_t>& points) {
  measurer m;
  const bands b = measure_bands(m.cr.get(), grid, size);
  const auto finished = [&](bool stacked) {
    int rows = 1;
    for (int attempt = 0; attempt < 6; ++attempt) {
      picture_layout layout = arrange(b, grid, size, stacked, rows);
      layout.legend = legend_entries(layout.blocks, points);
      const double top = layout.height - b.margin - rows * kLegendRow * b.font;
      const int needed =
          place_legend(m.cr.get(), b, b.margin, top, layout.width - 2 * b.margin, &layout.legend);
      if (needed <= rows) return layout;
      rows = needed;
    }
    return arrange(b, grid, size, stacked, rows);
  };
  const picture_layout beside = finished(false);
  const picture_layout below = finished(true);
  // The arrangement that shows the grid larger: fewer cells per block, or
  // more pixels per cell.
  const auto scale = [](const picture_layout& l) {
    return l.blocks.block > 1 ? 1.0 / double(l.blocks.block) : double(l.blocks.cell_size);
  };
  // Side by side reads best, and fits a page's width; stacking must show
  // the grid clearly larger to win.
  return scale(below) > 1.25 * scale(beside) ? below : beside;
}

rgb landscape_colour(const block_fitness& fitness, std::size_t block) {
  if (!fitness.open[block]) return kZeroCell;
  const double range = fitness.highest - fitness.lowest;
  return viridis_at(range > 0 ? (fitness.mean[block] - fitness.lowest) / range : 0.5);
}

rgb visits_colour(const block_fitness& fitness, uint64_t visits, uint64_t highest,
                  std::size_t block) {
  if (visits == 0) return fitness.open[block] ? kUnvisited : kZeroCell;
  if (highest <= 1) return viridis_at(1);
  return viridis_at(std::log(double(visits)) / std::log(double(highest)));
}

namespace {

void set_colour(cairo_t* cr, rgb c) {
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// Paints one colour per block over a panel, each block a square of
// cell_pixels, unsmoothed.
template <class Colour>
void paint_blocks(cairo_t* cr, const picture_layout& layout, double left, double top,
                  Colour colour_of) {
  const block_grid& blocks = layout.blocks;
  cairo_surface_t* cells =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(blocks.columns), int(blocks.rows));
  cairo_surface_flush(cells);
  unsigned char* data = cairo_image_surface_get_data(cells);
  const int stride = cairo_image_surface_get_stride(cells);
  for (int64_t row = 0; row < blocks.rows; ++row) {
    auto* line = reinterpret_cast<uint32_t*>(data + row * stride);
    for (int64_t column = 0; column < blocks.columns; ++column) {
      const rgb c = colour_of(std::size_t(row * blocks.columns + column));
      line[column] = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    }
  }
  cairo_surface_mark_dirty(cells);
  cairo_save(cr);
  cairo_translate(cr, left, top);
  cairo_scale(cr, blocks.cell_size, blocks.cell_size);
  cairo_set_source_surface(cr, cells, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, 0, 0, double(blocks.columns), double(blocks.rows));
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(cells);
}

enum class align { kLeft, kCentre, kRight };

// A label with its digits' middle at y.
void draw_label(cairo_t* cr, const tick_label& label, double x, double y, double size, align how) {
  const double width = label_width(cr, label, size);
  if (how == align::kRight) x -= width;
  if (how == align::kCentre) x -= width / 2;
  const double baseline = y + 0.36 * size;
  set_font(cr, size);
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, label.base.c_str());
  if (!label.exponent.empty()) {
    set_font(cr, size * kSuperscript);
    cairo_rel_move_to(cr, 0, -0.42 * size);
    cairo_show_text(cr, label.exponent.c_str());
  }
}

void draw_text(cairo_t* cr, const std::string& text, double x, double y, double size, align how) {
  draw_label(cr, {text, ""}, x, y, size, how);
}

void stroke_line(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

double hairline(const picture_layout& layout) { return std::max(1.0, layout.font_size / 16); }

// Title, frame, and the row and column axes in interior coordinates.
void draw_axes(cairo_t* cr, const picture_layout& layout, double left, double top,
               const char* title) {
  const block_grid& blocks = layout.blocks;
  const double width = blocks.width(), height = blocks.height();
  const double f = layout.font_size, tick = layout.tick_length, small = kTickFont * f;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, hairline(layout));
  draw_text(cr, title, left + width / 2, top - 0.9 * f, kTitleFont * f, align::kCentre);
  cairo_rectangle(cr, left, top, width, height);
  cairo_stroke(cr);

  // A cell's interior coordinate x sits at full row x + 1. Ticks are whole
  // cells apart, and far enough apart that their labels never crowd.
  const double scale = blocks.cell_size / double(blocks.block);
  const double widest_column = label_width(cr, {std::to_string(blocks.grid.columns), ""}, small);
  const auto axis = [&](int64_t cells, double length, auto place) {
    const double least = (cells == blocks.grid.rows ? 2 * small : widest_column + f) / scale;
    const double step =
        tick_step(0, double(std::max<int64_t>(cells - 2, 1)), 6, std::max(1.0, least));
    for (const double value : ticks_between(0, double(cells - 2), step)) {
      const double at = (value + 1.5) * scale;
      if (at > length) break;
      place(at, number_label(value, 1));
    }
  };
  axis(blocks.grid.rows, height, [&](double at, const tick_label& label) {
    stroke_line(cr, left - tick, top + at, left, top + at);
    draw_label(cr, label, left - tick - 0.25 * f, top + at, small, align::kRight);
  });
  axis(blocks.grid.columns, width, [&](double at, const tick_label& label) {
    stroke_line(cr, left + at, top + height, left + at, top + height + tick);
    draw_label(cr, label, left + at, top + height + tick + 0.25 * f + small / 2, small,
               align::kCentre);
  });
  draw_text(cr, kColumnAxis, left + width / 2,
            top + height + tick + 0.25 * f + small + 0.5 * f + f / 2, f, align::kCentre);
  double widest = 0;
  axis(blocks.grid.rows, height, [&](double, const tick_label& label) {
    widest = std::max(widest, label_width(cr, label, small));
  });
  cairo_save(cr);
  cairo_translate(cr, left - tick - 0.25 * f - widest - 0.4 * f - f / 2, top + height / 2);
  cairo_rotate(cr, -M_PI / 2);
  draw_text(cr, kRowAxis, 0, 0, f, align::kCentre);
  cairo_restore(cr);
}

// A viridis bar beside a panel; `position` maps a tick to 0 (bottom) .. 1.
struct bar_tick {
  double position;
  tick_label label;
};

void draw_bar(cairo_t* cr, const picture_layout& layout, double panel_left, double top,
              const std::vector<bar_tick>& ticks) {
  const double left = panel_left + layout.blocks.width() + layout.bar_gap;
  const double width = layout.bar_width, height = layout.bar_height;
  cairo_pattern_t* ramp = cairo_pattern_create_linear(0, top + height, 0, top);
  const auto& map = viridis();
  for (std::size_t i = 0; i < map.size(); ++i) {
    cairo_pattern_add_color_stop_rgb(ramp, double(i) / 255.0, map[i].r / 255.0, map[i].g / 255.0,
                                     map[i].b / 255.0);
  }
  cairo_set_source(cr, ramp);
  cairo_rectangle(cr, left, top, width, height);
  cairo_fill(cr);
  cairo_pattern_destroy(ramp);

  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, hairline(layout));
  cairo_rectangle(cr, left, top, width, height);
  cairo_stroke(cr);
  const double small = kTickFont * layout.font_size;
  for (const bar_tick& t : ticks) {
    const double y = top + height * (1 - t.position);
    stroke_line(cr, left + width, y, left + width + layout.tick_length, y);
    draw_label(cr, t.label, left + width + layout.tick_length + 0.25 * layout.font_size, y, small,
               align::kLeft);
  }
}

std::vector<bar_tick> fitness_ticks(const block_fitness& fitness) {
  if (fitness.lowest > fitness.highest) return {};
  const double low = fitness.lowest, high = fitness.highest;
  if (!(high > low)) return {{0.5, number_label(low, std::max(std::fabs(low), 1e-300) / 10)}};
  const double step = tick_step(low, high, 5);
  std::vector<bar_tick> ticks;
  for (const double value : ticks_between(low, high, step)) {
    ticks.push_back({(value - low) / (high - low), number_label(value, step)});
  }
  return ticks;
}

std::vector<bar_tick> visit_ticks(uint64_t highest, double bar_height, double font) {
  if (highest == 0) return {};
  if (highest == 1) return {{1, count_label(1)}};
  const auto position = [&](uint64_t count) {
    return std::log(double(count)) / std::log(double(highest));
  };
  // The highest count is labelled too, and wins over a power of ten too
  // close to it.
  const double spacing = 1.2 * kTickFont * font / bar_height;
  std::vector<bar_tick> ticks;
  for (const uint64_t power : power_ticks(highest)) {
    if (1 - position(power) >= spacing) ticks.push_back({position(power), count_label(power)});
  }
  ticks.push_back({1, count_label(highest)});
  return ticks;
}

void draw_paths(cairo_t* cr, const picture_layout& layout, const std::vector<traced_path>& paths) {
  const double left = layout.landscape_left, top = layout.landscape_top;
  cairo_save(cr);
  cairo_rectangle(cr, left, top, layout.blocks.width(), layout.blocks.height());
  cairo_clip(cr);
  cairo_set_line_width(cr, layout.line_width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  // Each path is one stroke, partly transparent: a stroke covers the
  // union of its lines, so where a path crosses itself it does not darken,
  // and where several pile up the landscape still shows through.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const traced_path& path = paths[i];
    if (path.strokes.empty()) continue;
    const rgb c = path_colour(int(i));
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, kPathOpacity);
    for (const uint32_t entry : path.strokes) {
      const int64_t block = entry & ~traced_path::kMoveTo;
      const double x = layout.block_x(left, block), y = layout.block_y(top, block);
      if ((entry & traced_path::kMoveTo) != 0) {
        cairo_move_to(cr, x, y);
      } else {
        cairo_line_to(cr, x, y);
      }
    }
    cairo_stroke(cr);
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].start_block < 0) continue;
    const double x = layout.block_x(left, paths[i].start_block);
    const double y = layout.block_y(top, paths[i].start_block);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, layout.marker_radius, 0, 2 * M_PI);
    set_colour(cr, path_colour(int(i)));
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, std::max(1.0, layout.marker_radius / 4));
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void draw_legend(cairo_t* cr, const picture_layout& layout) {
  const double f = kLegendFont * layout.font_size;
  cairo_set_line_width(cr, hairline(layout));
  for (const legend_entry& entry : layout.legend) {
    double x = entry.x;
    if (entry.kind == legend_entry::kSwatch) {
      cairo_rectangle(cr, x, entry.y - 0.45 * f, f, 0.9 * f);
      set_colour(cr, entry.colour);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_stroke(cr);
      x += sample_width(entry.kind, f);
    } else if (entry.kind == legend_entry::kPath) {
      cairo_save(cr);
      set_colour(cr, entry.colour);
      cairo_set_line_width(cr, std::max(2.0, layout.line_width * 1.5));
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      stroke_line(cr, x + 0.15 * f, entry.y, x + 1.65 * f, entry.y);
      cairo_restore(cr);
      x += sample_width(entry.kind, f);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    draw_text(cr, entry.text, x, entry.y, f, align::kLeft);
  }
}

}  // namespace

void draw_picture(cairo_t* cr, const picture_layout& layout, const picture_content& content) {
  const block_fitness& fitness = *content.fitness;
  const std::vector<uint64_t>& visits = *content.visits;
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);

  paint_blocks(cr, layout, layout.landscape_left, layout.landscape_top,
               [&](std::size_t block) { return landscape_colour(fitness, block); });
  draw_paths(cr, layout, *content.paths);
  draw_axes(cr, layout, layout.landscape_left, layout.landscape_top, kLandscapeTitle);
  draw_bar(cr, layout, layout.landscape_left, layout.landscape_top, fitness_ticks(fitness));

  const uint64_t highest = visits.empty() ? 0 : *std::max_element(visits.begin(), visits.end());
  paint_blocks(cr, layout, layout.visits_left, layout.visits_top, [&](std::size_t block) {
    return visits_colour(fitness, visits[block], highest, block);
  });
  draw_axes(cr, layout, layout.visits_left, layout.visits_top, kVisitsTitle);
  draw_bar(cr, layout, layout.visits_left, layout.visits_top,
           visit_ticks(highest, layout.bar_height, layout.font_size));
  draw_legend(cr, layout);
}
