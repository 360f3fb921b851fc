// Colours of the picture: the viridis colour map, perceptually uniform and
// readable in grey and by colour-blind readers; the two colours of cells
// the map does not cover; and the colours that tell the drawn paths apart.
#ifndef RANDOM_MOVE_PLOT_COLORMAP_H_
#define RANDOM_MOVE_PLOT_COLORMAP_H_

#include <array>
#include <cstdint>

struct rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const rgb&, const rgb&) = default;
};

// Cells of fitness 0, which no point ever enters: a neutral grey, far in
// hue from every viridis colour and in lightness from its dark end.
inline constexpr rgb kZeroCell = {0xbf, 0xbf, 0xbf};
// Open cells that no point stood on, in the visits panel.
inline constexpr rgb kUnvisited = {0xff, 0xff, 0xff};

// 256 entries from dark purple (0) through blue and green to yellow (255).
const std::array<rgb, 256>& viridis();

// The entry for t in [0, 1]; values outside are clamped, NaN gives the top.
rgb viridis_at(double t);

// The landscape's colour map, under the paths: viridis from this fraction
// of its way on, where its colours are light enough that the paths' black
// casing keeps a contrast of at least 3:1 against every one of them (the
// least that WCAG asks of graphics a reader must make out).
inline constexpr double kLandscapeRampStart = 0.3;

// 256 entries, viridis from kLandscapeRampStart to its end.
const std::array<rgb, 256>& landscape_ramp();

// The entry for t in [0, 1], as viridis_at.
rgb landscape_ramp_at(double t);

// Okabe and Ito's eight colours, which stay apart for readers with
// protanopia or deuteranopia, in their order; paths take them in turn.
inline constexpr int kPathColours = 8;
// The most paths drawn: two and a half turns of the colours.
inline constexpr int kMostPaths = 20;

// The colour of the path drawn in position `path` (0, 1, ...): Okabe and
// Ito's, repeating after kPathColours.
rgb path_colour(int path);

// The shape of a path's start and end marks, which tells apart the paths
// that share a colour: circles for the first eight, squares for the next
// eight, diamonds after.
enum class mark_shape { kCircle, kSquare, kDiamond };
mark_shape path_mark(int path);

// The thin edge drawn on both sides of every path and around its marks:
// black, against which every path colour but black itself keeps 3:1, and
// black keeps 3:1 against every colour of the landscape's ramp.
inline constexpr rgb kCasing = {0x00, 0x00, 0x00};

// CIE L* (0 to 100) of an sRGB colour: how light it looks.
double lightness(rgb colour);

// CIE 1976 colour difference: about 2.3 is the least a viewer notices.
double colour_difference(rgb a, rgb b);

// WCAG 2's contrast ratio of two colours, from 1 (the same luminance) to
// 21 (black and white): (L1 + 0.05) / (L2 + 0.05) of their relative
// luminances, the lighter above.
double contrast_ratio(rgb a, rgb b);

#endif  // RANDOM_MOVE_PLOT_COLORMAP_H_
