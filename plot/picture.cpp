// Layout and drawing of the picture. Cell colours go into one image per
// panel, scaled up without smoothing so that cells stay sharp (in an SVG or
// a PDF each cell is many image pixels, for renderers that smooth anyway);
// everything else is vector drawing, anti-aliased.
#include "plot/picture.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "plot/ticks.h"

namespace {

// Named, not "sans-serif", so that every machine sets the text in the same
// font, the one the Debian package depends on (fonts-dejavu-core);
// fontconfig falls back to another where it is missing.
constexpr const char* kFontFamily = "DejaVu Sans";
constexpr const char* kLandscapeTitle = "landscape";
constexpr const char* kVisitsTitle = "visits (log scale)";
constexpr const char* kFitnessBar = "fitness";
constexpr const char* kRowAxis = "row x";
constexpr const char* kColumnAxis = "column y";
// Relative to the font size: a print figure's 8 pt makes tick labels and
// the legend 7.2 pt and titles 9 pt.
constexpr double kTickFont = 0.9;
constexpr double kTitleFont = 1.125;
constexpr double kSuperscript = 0.7;  // an exponent, relative to its base
constexpr double kLegendFont = 0.9;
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

// What the picture must fit in, and the least widths of its lines: pixels
// for a PNG, points for a print figure.
struct frame {
  double width = 0;
  double height = 0;
  bool fixed_width = false;  // the picture is `width` wide, its panels centred
  double font = 0;
  double least_line = 1;  // of a path
  double hairline = 1;
  double least_marker = 4.5;    // of marker_radius
  double stacking_gain = 1.25;  // how much larger stacked panels must show the grid
};

frame screen_frame(int size) {
  frame f;
  f.width = f.height = size;
  f.font = std::max(10.0, size / 64.0);
  f.hairline = std::max(1.0, f.font / 16);
  return f;
}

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

// Whether the axes can count the map: a north-up raster, whose rows and
// columns each run along one map axis.
bool on_map(const map_frame* map) {
  return map != nullptr && map->transform[1] != 0 && map->transform[5] != 0 &&
         map->transform[2] == 0 && map->transform[4] == 0;
}

// The map coordinate along one axis at `cells` cells of the full grid (the
// zero frame's first cell from 0): the raster's cells are the interior.
double map_value(double origin, double per_cell, double cells) {
  return origin + (cells - 1) * per_cell;
}

// The widest label an axis of the map can have: its ends, to the finest
// step it may take.
double widest_map_label(cairo_t* cr, double origin, double per_cell, int64_t cells, double size) {
  const double a = map_value(origin, per_cell, 0), b = map_value(origin, per_cell, double(cells));
  const double low = std::min(a, b), high = std::max(a, b);
  const double finest = tick_step(low, high, 6);
  return std::max(label_width(cr, coordinate_label(low, finest), size),
                  label_width(cr, coordinate_label(high, finest), size));
}

bands measure_bands(cairo_t* cr, grid_shape grid, const frame& fr, const map_frame* map) {
  bands b;
  b.font = fr.font;
  const double f = b.font, tick = 0.35 * f;
  b.margin = 0.8 * f;
  const double row_labels =
      on_map(map)
          ? widest_map_label(cr, map->transform[3], map->transform[5], grid.rows, kTickFont * f)
          : label_width(cr, {std::to_string(std::max<int64_t>(grid.rows - 2, 10)), ""},
                        kTickFont * f);
  b.left = f + 0.4 * f + row_labels + 0.25 * f + tick;
  const double bar_labels = label_width(cr, {"8.8\u00d710", "88"}, kTickFont * f);
  // Bar gap, bar, ticks, their labels, and the bar's own label set upright.
  b.right = 0.8 * f + std::max(8.0, 0.9 * f) + tick + 0.25 * f + bar_labels + 0.4 * f + f;
  b.top = kTitleFont * f * 1.6;
  b.bottom = tick + 0.25 * f + kTickFont * f + 0.5 * f + f;
  b.gap = 1.2 * f;
  b.bar_least = 4 * f;
  return b;
}

// The swatch or line before an entry's text, with its gap.
double sample_width(legend_entry::kind_t kind, double font) {
  if (kind == legend_entry::kSwatch) return 1.35 * font;
  if (kind == legend_entry::kPath) return 2.6 * font;
  if (kind == legend_entry::kMark) return 1.35 * font;
  return 0;
}

// Lays the legend out in rows no wider than `width`; returns the rows.
// An entry that asks for a row of its own begins one.
int place_legend(cairo_t* cr, const bands& b, double left, double top, double width,
                 std::vector<legend_entry>* legend) {
  const double f = kLegendFont * b.font;
  set_font(cr, f);
  double x = left;
  int rows = 1;
  for (legend_entry& entry : *legend) {
    const double entry_width = sample_width(entry.kind, f) + advance(cr, entry.text);
    if (x > left && (entry.own_row || x + entry_width > left + width)) {
      x = left;
      ++rows;
    }
    entry.x = x;
    entry.y = top + (rows - 0.5) * kLegendRow * b.font;
    x += entry_width + 1.1 * f;
  }
  return rows;
}

// The cells the maps leave out, and the drawn paths.
std::vector<legend_entry> path_entries(const block_grid& blocks, const path_key& key) {
  const std::vector<int64_t>& points = key.points;
  std::vector<legend_entry> legend;
  legend.push_back({legend_entry::kSwatch, kZeroCell, "fitness 0", 0, 0});
  legend.push_back({legend_entry::kSwatch, kUnvisited, "not visited", 0, 0});
  if (blocks.block > 1) {
    const std::string side = std::to_string(blocks.block);
    legend.push_back(
        {legend_entry::kNote,
         {},
         "a square shows " + side + " \u00d7 " + side + " cells: mean fitness, sum of visits",
         0,
         0});
  }
  if (points.empty()) return legend;
  legend.push_back({legend_entry::kNote, {}, path_heading(key), 0, 0});
  for (std::size_t i = 0; i < points.size(); ++i) {
    legend.push_back({legend_entry::kPath, path_colour(int(i)), std::to_string(points[i]), 0, 0,
                      path_mark(int(i))});
  }
  legend.push_back({legend_entry::kMark, {}, "start", 0, 0, mark_shape::kCircle, false});
  legend.push_back({legend_entry::kMark, {}, "end", 0, 0, mark_shape::kCircle, true});
  return legend;
}

// The legend, the coordinate system of the map last, under everything.
std::vector<legend_entry> legend_entries(const block_grid& blocks, const path_key& key,
                                         const map_frame* map) {
  std::vector<legend_entry> legend = path_entries(blocks, key);
  if (map != nullptr) {
    legend_entry crs;
    crs.text = "coordinate system: " + map->crs;
    if (!on_map(map)) crs.text += "; the raster is rotated, so the axes count its cells";
    crs.own_row = true;
    legend.push_back(crs);
  }
  return legend;
}

// One arrangement of the two panels, for a legend of `legend_rows` rows.
picture_layout arrange(const bands& b, const frame& fr, grid_shape grid, bool stacked,
                       int legend_rows) {
  picture_layout layout;
  layout.stacked = stacked;
  const double legend = b.font * 0.3 + legend_rows * kLegendRow * b.font;
  const double across = b.left + b.right;
  const double down = b.top + b.bottom;
  double room_x = fr.width - 2 * b.margin - across;
  double room_y = fr.height - 2 * b.margin - down - legend;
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
  layout.hairline = fr.hairline;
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
  if (fr.fixed_width && layout.width < fr.width) {
    const double shift = (fr.width - layout.width) / 2;
    layout.landscape_left += shift;
    layout.visits_left += shift;
    layout.width = int(fr.width);
  }

  const double cell = layout.blocks.cell_size;
  const double longer = std::max(fr.width, fr.height);
  layout.line_width = std::clamp(std::min(cell / 5, longer / 700.0), fr.least_line, 4.0);
  layout.marker_radius =
      std::max({fr.least_marker, 2.2 * layout.line_width, std::min(cell / 2.5, longer / 200.0)});
  return layout;
}

// The legend starts under the panels' left side, clear of the figure's
// edge, and runs to the right margin.
double legend_left(const picture_layout& layout) { return layout.landscape_left; }

// Both panels' ticks: on the map, or in interior cells, whole cells apart.
// Either way they stand far enough apart that their labels never crowd.
void set_axes(cairo_t* cr, const map_frame* map, picture_layout* layout) {
  const block_grid& blocks = layout->blocks;
  const double f = layout->font_size, small = kTickFont * f;
  const double scale = blocks.cell_size / double(blocks.block);  // per cell
  const double widest_column = label_width(cr, {std::to_string(blocks.grid.columns), ""}, small);
  // A cell's interior coordinate x sits at full row x + 1.
  const auto cell_axis = [&](int64_t cells, double length, double least) {
    std::vector<axis_tick> ticks;
    const double step =
        tick_step(0, double(std::max<int64_t>(cells - 2, 1)), 6, std::max(1.0, least / scale));
    for (const double value : ticks_between(0, double(cells - 2), step)) {
      const double at = (value + 1.5) * scale;
      if (at > length) break;
      ticks.push_back({at, number_label(value, 1)});
    }
    return ticks;
  };
  // Along a map axis whose coordinate is origin + cell * per_cell, cell
  // counted from the raster's first (the full grid's second).
  const auto map_axis = [&](double origin, double per_cell, double length, double least) {
    std::vector<axis_tick> ticks;
    const double a = map_value(origin, per_cell, 0);
    const double b = map_value(origin, per_cell, length / scale);
    const double low = std::min(a, b), high = std::max(a, b);
    const double step = tick_step(low, high, 6, least / scale * std::fabs(per_cell));
    for (const double value : ticks_between(low, high, step)) {
      const double at = ((value - origin) / per_cell + 1) * scale;
      if (at >= 0 && at <= length) ticks.push_back({at, coordinate_label(value, step)});
    }
    // Map y falls down the rows.
    std::sort(ticks.begin(), ticks.end(),
              [](const axis_tick& x, const axis_tick& y) { return x.at < y.at; });
    return ticks;
  };
  if (on_map(map)) {
    const auto& t = map->transform;
    const double widest = widest_map_label(cr, t[0], t[1], blocks.grid.columns, small);
    layout->column_ticks = map_axis(t[0], t[1], blocks.width(), widest + f);
    layout->row_ticks = map_axis(t[3], t[5], blocks.height(), 2 * small);
    layout->column_title = map->x_title;
    layout->row_title = map->y_title;
  } else {
    layout->column_ticks = cell_axis(blocks.grid.columns, blocks.width(), widest_column + f);
    layout->row_ticks = cell_axis(blocks.grid.rows, blocks.height(), 2 * small);
    layout->column_title = kColumnAxis;
    layout->row_title = kRowAxis;
  }
}

picture_layout plan(grid_shape grid, const frame& fr, const path_key& paths, const map_frame* map) {
  measurer m;
  const bands b = measure_bands(m.cr.get(), grid, fr, map);
  const auto finished = [&](bool stacked) {
    int rows = 1;
    for (int attempt = 0; attempt < 6; ++attempt) {
      picture_layout layout = arrange(b, fr, grid, stacked, rows);
      layout.legend = legend_entries(layout.blocks, paths, map);
      const double top = layout.height - b.margin - rows * kLegendRow * b.font;
      const double left = legend_left(layout);
      const int needed =
          place_legend(m.cr.get(), b, left, top, layout.width - left - b.margin, &layout.legend);
      if (needed <= rows) {
        set_axes(m.cr.get(), map, &layout);
        return layout;
      }
      rows = needed;
    }
    picture_layout layout = arrange(b, fr, grid, stacked, rows);
    set_axes(m.cr.get(), map, &layout);
    return layout;
  };
  const picture_layout beside = finished(false);
  const picture_layout below = finished(true);
  // The arrangement that shows the grid larger: fewer cells per block, or
  // more pixels per cell.
  const auto scale = [](const picture_layout& l) {
    return l.blocks.block > 1 ? 1.0 / double(l.blocks.block) : double(l.blocks.cell_size);
  };
  // Side by side reads best, and fits a page's width; stacking must show
  // the grid clearly larger to win, and on a printed page, whose height is
  // dear, far larger.
  return scale(below) > fr.stacking_gain * scale(beside) ? below : beside;
}

}  // namespace

std::string path_heading(const path_key& key) {
  const auto moves = [](int64_t n) {
    return n == 1 ? std::string("move") : std::to_string(n) + " moves";
  };
  std::string which;
  if (key.moves > 0 && (key.window == 0 || key.window >= key.moves)) {
    which = "the first " + moves(key.moves);
  } else if (key.moves > 0) {
    which = "the last " + std::to_string(key.window) + " of the first " + moves(key.moves);
  } else if (key.window > 0) {
    which = "the last " + moves(key.window);
  } else {
    which = "every move";
  }
  return "paths of points (" + which + ", older ones fainter):";
}

picture_layout plan_picture(grid_shape grid, int size, const path_key& paths,
                            const map_frame* map) {
  return plan(grid, screen_frame(size), paths, map);
}

picture_layout plan_print_picture(grid_shape grid, const path_key& paths, const map_frame* map) {
  frame fr;
  fr.width = kPrintWidth;
  fr.height = kPrintHeight;
  fr.fixed_width = true;
  fr.font = 8;
  fr.least_line = 0.75;
  fr.hairline = 0.5;
  fr.least_marker = 2;
  fr.stacking_gain = 3;
  return plan(grid, fr, paths, map);
}

rgb landscape_colour(const block_fitness& fitness, std::size_t block) {
  if (!fitness.open[block]) return kZeroCell;
  const double range = fitness.highest - fitness.lowest;
  return landscape_ramp_at(range > 0 ? (fitness.mean[block] - fitness.lowest) / range : 0.5);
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

// Image pixels per block along a side. Drawn into pixels (a PNG), one:
// cairo enlarges it without smoothing. An SVG or a PDF carries the image
// itself, and many of their renderers smooth an image they enlarge whatever
// it asks for, blurring each cell into its neighbours; so there each block
// is many image pixels, an image pixel at most 1/600 inch at the picture's
// size, and smoothing softens no more than that of a cell's edge. A bound
// on the image's pixels keeps a large grid's image in memory.
int64_t image_pixels_per_block(cairo_t* cr, const block_grid& blocks) {
  if (cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE) return 1;
  constexpr double kMostPixels = 4e6;
  const double wanted = std::ceil(blocks.cell_size * 600 / 72 - 1e-9);
  const double room =
      std::floor(std::sqrt(kMostPixels / double(std::max<int64_t>(blocks.count(), 1))));
  return std::max<int64_t>(1, int64_t(std::min(wanted, room)));
}

// Paints one colour per block over a panel, each block a square of
// cell_size, unsmoothed.
template <class Colour>
void paint_blocks(cairo_t* cr, const picture_layout& layout, double left, double top,
                  Colour colour_of) {
  const block_grid& blocks = layout.blocks;
  const int64_t k = image_pixels_per_block(cr, blocks);
  cairo_surface_t* cells =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(blocks.columns * k), int(blocks.rows * k));
  cairo_surface_flush(cells);
  unsigned char* data = cairo_image_surface_get_data(cells);
  const int stride = cairo_image_surface_get_stride(cells);
  for (int64_t row = 0; row < blocks.rows; ++row) {
    auto* line = reinterpret_cast<uint32_t*>(data + row * k * stride);
    for (int64_t column = 0; column < blocks.columns; ++column) {
      const rgb c = colour_of(std::size_t(row * blocks.columns + column));
      std::fill_n(line + column * k, k, uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    }
    for (int64_t copy = 1; copy < k; ++copy) {
      std::copy_n(data + row * k * stride, stride, data + (row * k + copy) * stride);
    }
  }
  cairo_surface_mark_dirty(cells);
  cairo_save(cr);
  cairo_translate(cr, left, top);
  cairo_scale(cr, blocks.cell_size / double(k), blocks.cell_size / double(k));
  cairo_set_source_surface(cr, cells, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, 0, 0, double(blocks.columns * k), double(blocks.rows * k));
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

double hairline(const picture_layout& layout) { return layout.hairline; }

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

  double widest = 0;
  for (const axis_tick& t : layout.row_ticks) {
    stroke_line(cr, left - tick, top + t.at, left, top + t.at);
    draw_label(cr, t.label, left - tick - 0.25 * f, top + t.at, small, align::kRight);
    widest = std::max(widest, label_width(cr, t.label, small));
  }
  for (const axis_tick& t : layout.column_ticks) {
    stroke_line(cr, left + t.at, top + height, left + t.at, top + height + tick);
    draw_label(cr, t.label, left + t.at, top + height + tick + 0.25 * f + small / 2, small,
               align::kCentre);
  }
  draw_text(cr, layout.column_title, left + width / 2,
            top + height + tick + 0.25 * f + small + 0.5 * f + f / 2, f, align::kCentre);
  cairo_save(cr);
  cairo_translate(cr, left - tick - 0.25 * f - widest - 0.4 * f - f / 2, top + height / 2);
  cairo_rotate(cr, -M_PI / 2);
  draw_text(cr, layout.row_title, 0, 0, f, align::kCentre);
  cairo_restore(cr);
}

// A colour bar beside a panel; `position` maps a tick to 0 (bottom) .. 1.
struct bar_tick {
  double position;
  tick_label label;
};

void draw_bar(cairo_t* cr, const picture_layout& layout, double panel_left, double top,
              const std::array<rgb, 256>& map, const std::vector<bar_tick>& ticks,
              const std::string& label) {
  const double left = panel_left + layout.blocks.width() + layout.bar_gap;
  const double width = layout.bar_width, height = layout.bar_height;
  cairo_pattern_t* ramp = cairo_pattern_create_linear(0, top + height, 0, top);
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
  const double f = layout.font_size, small = kTickFont * f;
  const double labels_left = left + width + layout.tick_length + 0.25 * f;
  double widest = 0;
  for (const bar_tick& t : ticks) {
    const double y = top + height * (1 - t.position);
    stroke_line(cr, left + width, y, left + width + layout.tick_length, y);
    draw_label(cr, t.label, labels_left, y, small, align::kLeft);
    widest = std::max(widest, label_width(cr, t.label, small));
  }
  // What the colours mean, read upwards beside the tick labels.
  cairo_save(cr);
  cairo_translate(cr, labels_left + widest + 0.4 * f + f / 2, top + height / 2);
  cairo_rotate(cr, -M_PI / 2);
  draw_text(cr, label, 0, 0, f, align::kCentre);
  cairo_restore(cr);
}

// The visits bar counts what one pixel of the panel shows.
std::string visits_bar_label(const block_grid& blocks) {
  if (blocks.block == 1) return "visits per cell";
  const std::string side = std::to_string(blocks.block);
  return "visits per " + side + " \u00d7 " + side + " cells";
}

// A bar's end (position 0 or 1) labelled with its value; the ticks too
// close to it for their labels to stand apart are left out.
void label_end(std::vector<bar_tick>* ticks, double position, tick_label label, double bar_height,
               double font) {
  const double spacing = 1.2 * kTickFont * font / bar_height;
  std::erase_if(*ticks,
                [&](const bar_tick& t) { return std::fabs(t.position - position) < spacing; });
  ticks->push_back({position, std::move(label)});
}

// An end value of the fitness bar, in the steps' last decimal place when
// that shows it exactly, else with one decimal more.
tick_label end_label(double value, double step) {
  const double unit = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  const double units = value / unit;
  const bool exact = std::fabs(units - std::round(units)) < 1e-6;
  return number_label(value, exact ? unit : unit / 10);
}

std::vector<bar_tick> fitness_ticks(const block_fitness& fitness, double bar_height, double font) {
  if (fitness.lowest > fitness.highest) return {};
  const double low = fitness.lowest, high = fitness.highest;
  if (!(high > low)) return {{0.5, number_label(low, std::max(std::fabs(low), 1e-300) / 10)}};
  const double step = tick_step(low, high, 5);
  std::vector<bar_tick> ticks;
  for (const double value : ticks_between(low, high, step)) {
    ticks.push_back({(value - low) / (high - low), number_label(value, step)});
  }
  // The lowest and the highest fitness are labelled too, so that the bar
  // shows the whole range of the landscape.
  const bool high_on_step = !ticks.empty() && ticks.back().position > 1 - 1e-9;
  const bool low_on_step = !ticks.empty() && ticks.front().position < 1e-9;
  if (!high_on_step) label_end(&ticks, 1, end_label(high, step), bar_height, font);
  if (!low_on_step) label_end(&ticks, 0, end_label(low, step), bar_height, font);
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
  std::vector<bar_tick> ticks;
  for (const uint64_t power : power_ticks(highest)) {
    ticks.push_back({position(power), count_label(power)});
  }
  label_end(&ticks, 1, count_label(highest), bar_height, font);
  return ticks;
}

// The casing's width on each side of a line `width` wide.
double casing_width(const picture_layout& layout, double width) {
  return std::max(0.6 * layout.hairline, 0.3 * width);
}

// Strokes the current path in `colour` at `alpha` over its casing, and
// clears it. The casing fades faster than the colour, so that old moves
// are faint lines of their colour and no mesh of black.
void stroke_cased(cairo_t* cr, const picture_layout& layout, rgb colour, double width,
                  double alpha = 1) {
  cairo_set_source_rgba(cr, kCasing.r / 255.0, kCasing.g / 255.0, kCasing.b / 255.0, alpha * alpha);
  cairo_set_line_width(cr, width + 2 * casing_width(layout, width));
  cairo_stroke_preserve(cr);
  cairo_set_source_rgba(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, alpha);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

// A path's moves are drawn in this many bands of age, the oldest first,
// each band one stroke so that a path crossing itself within it does not
// darken where it crosses.
constexpr int kFadeBands = 12;

// The band of a move of that recency (see traced_path::recency).
int fade_band(double recency) {
  return std::clamp(int(std::ceil(recency * kFadeBands)) - 1, 0, kFadeBands - 1);
}

// The opacity of a band's moves: the last ones opaque, and the older ones
// fading fast, so that the way a point went last stands out of the moves
// before it, however many cross the same cells.
double band_alpha(int band) {
  const double recency = double(band + 1) / kFadeBands;
  return 0.08 + 0.92 * std::pow(recency, 4);
}

// The width of a band's lines, relative to the newest.
double band_width(int band) { return 0.5 + 0.5 * std::pow(double(band + 1) / kFadeBands, 2); }

// A mark's outline, centred on (x, y): a circle of `radius`, or a square
// or a diamond sized to look about as large (the square of the circle's
// area, the diamond a little larger, its corners being thin).
void trace_mark(cairo_t* cr, mark_shape shape, double x, double y, double radius) {
  cairo_new_sub_path(cr);
  switch (shape) {
    case mark_shape::kCircle: cairo_arc(cr, x, y, radius, 0, 2 * M_PI); break;
    case mark_shape::kSquare: {
      const double half = radius * 0.89;  // the circle's area
      cairo_rectangle(cr, x - half, y - half, 2 * half, 2 * half);
      break;
    }
    case mark_shape::kDiamond: {
      const double half = radius * 1.25;
      cairo_move_to(cr, x, y - half);
      cairo_line_to(cr, x + half, y);
      cairo_line_to(cr, x, y + half);
      cairo_line_to(cr, x - half, y);
      cairo_close_path(cr);
      break;
    }
  }
}

// The marks' sizes against the layout's marker_radius: the start's ring
// larger than the end's disc, so that both show where a point ended where
// it started.
constexpr double kStartMark = 1.4;
constexpr double kEndMark = 1.0;

// Around each mark, outside its casing, a thin halo of white, so that a
// mark stands out of the lines under it, its own path's black ones too.
constexpr rgb kHalo = {0xff, 0xff, 0xff};
double halo_width(const picture_layout& layout) { return 0.8 * layout.hairline; }

// The end mark: filled in the path's colour, outlined by the casing.
void draw_end_mark(cairo_t* cr, const picture_layout& layout, mark_shape shape, rgb colour,
                   double x, double y, double radius) {
  const double edge = std::max(layout.hairline, radius / 4);
  trace_mark(cr, shape, x, y, radius);
  set_colour(cr, kHalo);
  cairo_set_line_width(cr, edge + 2 * halo_width(layout));
  cairo_stroke_preserve(cr);
  set_colour(cr, colour);
  cairo_fill_preserve(cr);
  set_colour(cr, kCasing);
  cairo_set_line_width(cr, edge);
  cairo_stroke(cr);
}

// The start mark: a ring in the path's colour, cased on both sides, through
// which the start cell shows.
void draw_start_mark(cairo_t* cr, const picture_layout& layout, mark_shape shape, rgb colour,
                     double x, double y, double radius) {
  const double ring = std::max(1.5 * layout.hairline, radius * 0.22);
  cairo_save(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  // The halo outside only, so that the start cell shows whole within.
  trace_mark(cr, shape, x, y, radius + casing_width(layout, ring));
  set_colour(cr, kHalo);
  cairo_set_line_width(cr, 2 * halo_width(layout));
  cairo_stroke(cr);
  trace_mark(cr, shape, x, y, radius - ring / 2);
  stroke_cased(cr, layout, colour, ring);
  cairo_restore(cr);
}

}  // namespace

point_offset path_offset(const picture_layout& layout, std::size_t path, std::size_t paths) {
  const double cell = layout.blocks.cell_size;
  if (paths < 2 || cell < 10 * layout.line_width) return {};
  // Turns of the golden angle: any two of twenty lie well apart.
  const double angle = 2 * M_PI * 0.381966 * double(path) + 0.3;
  return {0.14 * cell * std::cos(angle), 0.14 * cell * std::sin(angle)};
}

namespace {

void draw_paths(cairo_t* cr, const picture_layout& layout, const std::vector<traced_path>& paths) {
  const double left = layout.landscape_left, top = layout.landscape_top;
  cairo_save(cr);
  cairo_rectangle(cr, left, top, layout.blocks.width(), layout.blocks.height());
  cairo_clip(cr);
  // A band's steps chain only where they were walked one after the other,
  // so most are strokes of their own: square caps close the corners where
  // two meet at as little cost as bare ends, where round ones make a walk
  // of 10^7 moves drawn whole take half as long again.
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  std::vector<point_offset> offsets;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    offsets.push_back(path_offset(layout, i, paths.size()));
  }
  // Where path i passes a block.
  const auto x_of = [&](std::size_t i, int64_t block) {
    return layout.block_x(left, block) + offsets[i].x;
  };
  const auto y_of = [&](std::size_t i, int64_t block) {
    return layout.block_y(top, block) + offsets[i].y;
  };
  // Band by band over every path, so that the newest moves of each lie
  // over the older ones of all. Opacity is the stroke's own, not that of a
  // group: cairo's SVG output leaks every group painted with an alpha.
  std::vector<std::size_t> next(paths.size(), 0);
  for (int band = 0; band < kFadeBands; ++band) {
    const double width = layout.line_width * band_width(band);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const traced_path& path = paths[i];
      std::size_t& k = next[i];
      const path_step* previous = nullptr;
      bool drawn = false;
      for (; k < path.steps.size() && fade_band(path.recency(path.steps[k].move)) <= band; ++k) {
        const path_step& step = path.steps[k];
        if (previous == nullptr || previous->to != step.from) {
          cairo_move_to(cr, x_of(i, step.from), y_of(i, step.from));
        }
        cairo_line_to(cr, x_of(i, step.to), y_of(i, step.to));
        previous = &step;
        drawn = true;
      }
      if (drawn) stroke_cased(cr, layout, path_colour(int(i)), width, band_alpha(band));
    }
  }
  for (int end = 0; end < 2; ++end) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const int64_t block = end == 0 ? paths[i].start_block : paths[i].end_block;
      if (block < 0) continue;
      const double x = x_of(i, block), y = y_of(i, block);
      if (end == 0) {
        draw_start_mark(cr, layout, path_mark(int(i)), path_colour(int(i)), x, y,
                        kStartMark * layout.marker_radius);
      } else {
        draw_end_mark(cr, layout, path_mark(int(i)), path_colour(int(i)), x, y,
                      kEndMark * layout.marker_radius);
      }
    }
  }
  cairo_restore(cr);
}

// The legend's marks: the picture's size, at most what a row holds.
double legend_mark(const picture_layout& layout, double font) {
  return std::min(layout.marker_radius, 0.4 * font);
}

// The legend's samples of the two marks, in no path's colour.
constexpr rgb kLegendMark = {0x80, 0x80, 0x80};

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
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_move_to(cr, x + 0.15 * f, entry.y);
      cairo_line_to(cr, x + 1.6 * f, entry.y);
      stroke_cased(cr, layout, entry.colour,
                   std::max(2 * layout.hairline, layout.line_width * 1.5));
      draw_end_mark(cr, layout, entry.shape, entry.colour, x + 1.6 * f, entry.y,
                    kEndMark * legend_mark(layout, f));
      cairo_restore(cr);
      x += sample_width(entry.kind, f);
    } else if (entry.kind == legend_entry::kMark) {
      const double mx = x + 0.5 * f;
      if (entry.filled) {
        draw_end_mark(cr, layout, entry.shape, kLegendMark, mx, entry.y,
                      kEndMark * legend_mark(layout, f));
      } else {
        draw_start_mark(cr, layout, entry.shape, kLegendMark, mx, entry.y,
                        kStartMark * legend_mark(layout, f));
      }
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
  draw_bar(cr, layout, layout.landscape_left, layout.landscape_top, landscape_ramp(),
           fitness_ticks(fitness, layout.bar_height, layout.font_size), kFitnessBar);

  const uint64_t highest = visits.empty() ? 0 : *std::max_element(visits.begin(), visits.end());
  paint_blocks(cr, layout, layout.visits_left, layout.visits_top, [&](std::size_t block) {
    return visits_colour(fitness, visits[block], highest, block);
  });
  draw_axes(cr, layout, layout.visits_left, layout.visits_top, kVisitsTitle);
  draw_bar(cr, layout, layout.visits_left, layout.visits_top, viridis(),
           visit_ticks(highest, layout.bar_height, layout.font_size),
           visits_bar_label(layout.blocks));
  draw_legend(cr, layout);
}
